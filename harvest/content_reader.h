// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One file's bytes, whatever their format, read into UTF-8 texts: mail,
// web pages and XML, office documents, PDFs, archives (nested), text in any
// common encoding, and the text runs of anything else. The format is told
// by the bytes, never by the name. A part that cannot be read (damaged,
// encrypted, too deep, a decompression bomb) is skipped with its reason and
// the rest goes on; a whole file that cannot be read throws Skip.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace verdalix::harvest {

struct Limits {
    int maxDepth = 8;  // archives and mails inside each other
    std::uint64_t maxExpanded = std::uint64_t(1) << 30;  // bytes unpacked from one file
    std::uint64_t maxRatio = 100;  // unpacked bytes per packed byte of an archive
};

class ContentReader {
public:
    using TextSink = std::function<void(std::string_view utf8, const std::string& where)>;
    using SkipSink = std::function<void(const std::string& where, const std::string& reason)>;

    ContentReader(TextSink text, SkipSink skipped, Limits limits = {});

    // Reads a file's bytes; `where` names it in what is reported.
    void readFile(std::string_view bytes, const std::string& where);
    // Whether a file that begins so is read as plain UTF-8 text, which may
    // then be handed to text() piece by piece.
    static bool isPlainUtf8Text(std::string_view head);

    // For the readers: a part found inside the one being read.
    void readPart(std::string_view bytes, const std::string& where, int depth);
    void text(std::string_view utf8, const std::string& where) { text_(utf8, where); }
    void markup(std::string_view utf8, bool html, const std::string& where);
    void skipped(const std::string& where, const std::string& reason) { skipped_(where, reason); }
    // Counts bytes unpacked from the file; throws Skip past the limit.
    void unpacked(std::uint64_t bytes);
    const Limits& limits() const { return limits_; }

private:
    TextSink text_;
    SkipSink skipped_;
    Limits limits_;
    std::uint64_t unpacked_ = 0;
};

}  // namespace verdalix::harvest
