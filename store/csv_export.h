#pragma once
// The records the table shows as CSV for mail tools (RFC 4180): a header
// row email,post_office,enabled,comment,stored_at, then one row per record
// in key order, fields quoted when they hold a comma, a quote or a line
// break, rows ended by CR LF, every text in UTF-8 whatever the code page.
#include <functional>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace verdalix::store {

class MailTable;

void writeCsv(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write);

// One field as CSV writes it.
std::string csvField(std::string_view utf8);

}  // namespace verdalix::store
