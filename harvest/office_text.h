// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of Word 97-2003 documents and PowerPoint 97-2003 presentations
// as the formats store it, so that text standing side by side in the file
// is never read as one run:
//  - Word: the pieces the table stream's piece table lists, in the order
//    of the document's characters (main text, footnotes, headers, comments,
//    text boxes), each 8-bit (Windows' Western code page) or UTF-16; field
//    codes ("HYPERLINK \"mailto:...\"") stay, control marks become line
//    breaks;
//  - PowerPoint: the text atoms of the "PowerPoint Document" stream
//    (TextCharsAtom, TextBytesAtom, and the CString atoms that hold
//    hyperlinks' targets), one per line.
// Nothing where the stream is not of that kind or version (Word 6 and 95
// are read by their text runs instead).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace verdalix::harvest {

// The table stream a Word document's text is described in ("0Table" or
// "1Table"); nothing when the stream is no Word 97-2003 document.
std::optional<std::string> wordTableStreamName(std::string_view wordDocument);
// Whether the document says it is encrypted.
bool isEncryptedWordDocument(std::string_view wordDocument);

// `toUtf8(bytes, encoding)` converts a piece.
using ToUtf8 = std::function<std::string(std::string_view, const std::string&)>;
std::optional<std::string> wordDocumentText(std::string_view wordDocument, std::string_view table,
                                            const ToUtf8& toUtf8);

std::optional<std::string> presentationText(std::string_view stream, const ToUtf8& toUtf8);

}  // namespace verdalix::harvest
