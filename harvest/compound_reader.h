// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An OLE2 compound file (Outlook's .msg, Word's .doc, Excel's .xls,
// PowerPoint's .ppt and the like), read stream by stream through libgsf:
// a stream's sectors are read in its own order, so the end of one string
// is never glued to the start of whatever sector lies next in the file.
// Outlook's properties are read as what they hold (Unicode or 8-bit
// strings, the attachments' bytes as files of their own, the compressed
// RTF body unpacked); any other stream as the part it is. A file that
// holds only an encrypted package is skipped as "encrypted"; one that
// libgsf cannot open is read as text runs, and says so.
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readCompoundFile(std::string_view bytes, PartReader& reader, const std::string& where, int depth);

}  // namespace verdalix::harvest
