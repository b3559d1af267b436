// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text runs of any bytes, as `strings` finds them: runs of printable
// ASCII, and of UTF-16 LE and BE whose every other byte is zero, at least
// `shortest` characters long, one per line, in UTF-8.
#include <string>
#include <string_view>

namespace verdalix::harvest {

std::string stringsOf(std::string_view bytes, std::size_t shortest = 4);

}  // namespace verdalix::harvest
