// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a web page or an XML document (office documents' parts
// among them), by libxml2: character references decoded, the pieces of
// text that tags split (runs, spans, cells' parts) joined, a line break
// after each block (paragraph, cell, row, list item), and the targets of
// links (mailto:) as lines of their own. Nothing is fetched, no entity
// from outside is loaded.
#include <string>
#include <string_view>

namespace verdalix::harvest {

std::string markupText(std::string_view utf8, bool html);

}  // namespace verdalix::harvest
