// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The characters of a text file whatever it was saved in: UTF-8 with or
// without a byte order mark, UTF-16 LE or BE (by its mark, or by the zero
// bytes of mostly-ASCII text), and what uchardet recognises (GB18030, GBK,
// Big5, the single-byte code pages, ...), converted by iconv.
#include <optional>
#include <string>
#include <string_view>

namespace verdalix::harvest {

struct DecodedText {
    std::string converted;  // when the bytes were not UTF-8 already
    std::string_view asIs;  // the bytes themselves, when they were
    std::string encoding;  // as detected: "UTF-8", "UTF-16LE", "GB18030"...

    // The text. A view, not a member of its own: one into `converted`
    // would be left pointing at a short string's old place when the text
    // is moved.
    std::string_view utf8() const { return converted.empty() ? asIs : std::string_view(converted); }
};

// Nothing when the bytes look like no text in any encoding known here. The
// text may be the bytes themselves: keep them while it is used.
std::optional<DecodedText> decodeText(std::string_view bytes);

// The bytes, in `encoding`, as UTF-8; bytes that are no character of it
// are left out.
std::string toUtf8(std::string_view bytes, const std::string& encoding);

bool isUtf8(std::string_view bytes);

// Of the bytes that are no ASCII, the share that stand in no UTF-8
// character.
double invalidUtf8Share(std::string_view bytes);

}  // namespace verdalix::harvest
