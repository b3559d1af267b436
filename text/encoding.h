// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converting between the bytes of the active code page (what panes, the
// table and files hold) and UTF-8 (what Qt shows and edits).
//
// The conversion is exact both ways: a byte that is no character of the
// code page becomes a private-use character (U+F780 + byte - 0x80) when
// decoded, and turns back into that very byte when encoded. A character the
// code page lacks, typed by the user, is encoded as "?".
#include <optional>
#include <string>
#include <string_view>

#include "code_page.h"

namespace verdalix::text {

std::string decodeToUtf8(std::string_view bytes, CodePage cp);
std::string encodeFromUtf8(std::string_view utf8, CodePage cp);

// The UTF-8 text in the code page when the code page can write every one
// of its characters; nothing when it cannot.
std::optional<std::string> encodedExactly(std::string_view utf8, CodePage cp);

}  // namespace verdalix::text
