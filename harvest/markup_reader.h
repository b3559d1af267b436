// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a web page or an XML document (office documents' parts
// among them), by libxml2's push parser: character references decoded,
// the pieces of text that tags split (runs, spans, cells' parts) joined, a
// line break before and after each block (paragraph, cell, row, list
// item), and the targets of links (mailto:) as lines of their own. The
// document is parsed as a stream of events, never built as a tree, and
// its text handed on in pieces: memory does not grow with its size. No
// entity is expanded, nothing is fetched. An XML document that is not
// well formed is read as text too, as the text layer reads markup.
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readMarkup(std::string_view utf8, bool html, PartReader& reader, const std::string& where);
// The same of an open file of UTF-8, read a chunk at a time, never whole.
// False when it is to be read as text instead (not well formed).
bool readMarkupFile(int fd, bool html, PartReader& reader, const std::string& where);

}  // namespace verdalix::harvest
