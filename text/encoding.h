#pragma once
// Converting between UTF-8 (what the window's boxes hold) and the bytes of
// the active code page (what panes, the table and files hold).
#include <string>
#include <string_view>

#include "code_page.h"

namespace verdalix::text {

// A character the code page lacks becomes "?".
std::string fromUtf8(std::string_view utf8, CodePage cp);
// Bytes that are no character of the code page become U+FFFD.
std::string toUtf8(std::string_view bytes, CodePage cp);

}  // namespace verdalix::text
