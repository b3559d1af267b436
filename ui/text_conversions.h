// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A box's or a cell's text as bytes of the code page, and back, exactly:
// bytes that are no character travel as private-use characters.
#include <QString>

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace verdalix::ui {

std::string toBytes(const QString& text, text::CodePage cp);
QString fromBytes(std::string_view bytes, text::CodePage cp);

}  // namespace verdalix::ui
