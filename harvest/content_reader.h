// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One file's bytes, whatever their format, read into UTF-8 texts: mail,
// web pages and XML, office documents, PDFs, archives (nested), text in any
// common encoding, Outlook items and old Office documents (compound
// files), and the text runs of anything else. The format is told
// by the bytes, never by the name. A part that cannot be read (damaged,
// encrypted, too deep, a decompression bomb) is skipped with its reason and
// the rest goes on; a whole file that cannot be read throws Skip.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "file_reading.h"
#include "held_bytes.h"
#include "part_reader.h"

namespace verdalix::harvest {

class ContentReader final : public PartReader {
public:
    using TextSink = std::function<void(std::string_view utf8, const std::string& where)>;
    using SkipSink = std::function<void(const std::string& where, const std::string& reason)>;
    using ItemsSink = std::function<void(std::uint64_t items)>;

    // Files held whole are held under `held`'s bound, when given.
    ContentReader(TextSink text, SkipSink skipped, Limits limits = {}, HeldBytes* held = nullptr);

    // Reads a file's bytes; `where` names it in what is reported.
    void readFile(std::string_view bytes, const std::string& where);
    // Reads a file open for reading: held whole when small, else read from
    // the disk as it goes (mail, archives, markup, text) or held whole
    // under the bound (PDFs, compound files).
    void readOpenFile(RegularFile& file, const std::string& where);
    // Whether a file that begins so is read as plain UTF-8 text, which may
    // then be handed to text() piece by piece.
    static bool isPlainUtf8Text(std::string_view head);

    void readPart(std::string_view bytes, const std::string& where, int depth) override;
    void readPartFile(int fd, std::uint64_t size, const std::string& where, int depth) override;
    void text(std::string_view utf8, const std::string& where) override { text_(utf8, where); }
    void markup(std::string_view utf8, bool html, const std::string& where) override;
    void skipped(const std::string& where, const std::string& reason) override { skipped_(where, reason); }
    void unpacked(std::uint64_t bytes) override;
    void itemsRead(std::uint64_t n) override
    {
        if (items)
            items(n);
    }
    // Told of the items read from mail stores.
    ItemsSink items;
    const Limits& limits() const override { return limits_; }
    // Bytes unpacked from the file read last (archives, streams, PDFs).
    std::uint64_t unpackedBytes() const { return unpacked_; }
    std::string toUtf8(std::string_view bytes, const std::string& encoding) const override;

private:
    // The file's bytes, whole, while they are read.
    void readHeld(RegularFile& file, const std::string& where, int depth);

    TextSink text_;
    SkipSink skipped_;
    Limits limits_;
    HeldBytes* held_;
    std::uint64_t unpacked_ = 0;
};

}  // namespace verdalix::harvest
