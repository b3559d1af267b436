// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a file from the disk: only a regular file is opened, and a file
// too large to hold whole is read a piece at a time through one buffer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "harvest_errors.h"

namespace verdalix::harvest {

// "4 GiB", "64 MiB", "100 bytes".
std::string sizeText(std::uint64_t bytes);

// A regular file open for reading; Skip for anything else or what cannot
// be read. A file that shrinks while being read is read as far as it goes,
// one that grows as far as it was long when opened.
class RegularFile {
public:
    // Opens the file at `path`, if no larger than `largest`.
    RegularFile(const std::string& path, std::uint64_t largest);
    // A file open already, `size` bytes long; not closed here.
    RegularFile(int fd, std::uint64_t size);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    std::uint64_t size() const { return size_; }
    int fd() const { return fd_; }
    void seek(std::uint64_t offset);
    // Up to n bytes into `to`; fewer only at the end.
    std::size_t read(char* to, std::size_t n);

private:
    int fd_ = -1;
    bool owned_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;  // of size_, not read yet
};

// Plain text larger than this is read in pieces of it, each ending at a
// line's end.
constexpr std::size_t kPiece = std::size_t(4) << 20;

using Piece = std::function<void(std::string_view bytes)>;

// The lines of a text file that begin in [from, to), piece by piece: the
// last one runs to its end, past `to`. A line longer than the buffer is
// cut after a blank, which no address holds.
void forEachLinePiece(RegularFile& file, std::uint64_t from, std::uint64_t to, const Piece& piece);

// The whole file from its start in pieces of about kPiece, each cut where
// no character is split: after a line's end (in UTF-16 when `utf16`, at an
// even place), else after a zero byte, else where the buffer ends.
void forEachPiece(RegularFile& file, bool utf16, const Piece& piece);

}  // namespace verdalix::harvest
