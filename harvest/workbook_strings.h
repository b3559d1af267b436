// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of an Excel 97-2003 workbook (its "Workbook" stream of BIFF8
// records) as the format stores it: the shared strings every text cell
// refers to, one per line, read by their lengths across the records that
// continue them, so two strings stored side by side are never read as one;
// the strings of cells that hold their own (LABEL) and of formulas'
// results (STRING); and the data of the other records (sheet names,
// hyperlinks, comments) apart, to be read for their text runs.
//
// Excel's records are read here rather than by a library: FreeXL, Debian's
// reader, reaches only the first 65,536 shared strings and holds every
// cell of a sheet in memory at once.
#include <string>
#include <string_view>

#include "office_text.h"

namespace verdalix::harvest {

// Nothing when the stream is no BIFF8 workbook (an older BIFF, damage
// before its first record).
bool isBiff8Workbook(std::string_view stream);

// Whether the workbook says its records are encrypted (a FILEPASS record
// among its first ones).
bool isEncryptedWorkbook(std::string_view stream);

struct WorkbookText {
    std::string strings;  // in UTF-8, one per line
    std::string otherRecords;  // their data, with zero bytes between them
};
// Damage ends it where it begins. `toUtf8(bytes, "UTF-16LE")` converts.
WorkbookText workbookText(std::string_view stream, const ToUtf8& toUtf8);

}  // namespace verdalix::harvest
