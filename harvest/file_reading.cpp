// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace verdalix::harvest {

std::string sizeText(std::uint64_t bytes)
{
    if (bytes >= (std::uint64_t(1) << 30) && bytes % (std::uint64_t(1) << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (std::uint64_t(1) << 20))
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

RegularFile::RegularFile(const std::string& path, std::uint64_t largest)
{
    // Only a regular file is opened: opening a device, a FIFO or a
    // terminal can wait, or act on the device.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        throw Skip(std::strerror(errno));
    if (!S_ISREG(named.st_mode))
        throw Skip("not a regular file");
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        throw Skip(std::strerror(errno));
    owned_ = true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        throw Skip(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > largest) {
        ::close(fd_);
        if (!S_ISREG(st.st_mode))
            throw Skip("not a regular file");  // replaced since
        throw Skip("larger than " + sizeText(largest));
    }
    size_ = left_ = static_cast<std::uint64_t>(st.st_size);
}

RegularFile::RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size), left_(size)
{
    seek(0);
}

RegularFile::~RegularFile()
{
    if (owned_)
        ::close(fd_);
}

void RegularFile::seek(std::uint64_t offset)
{
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw Skip(std::strerror(errno));
    left_ = offset < size_ ? size_ - offset : 0;
}

std::size_t RegularFile::read(char* to, std::size_t n)
{
    std::size_t done = 0;
    while (done < n && left_ > 0) {
        const ssize_t got = ::read(fd_, to + done, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, left_)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Skip(std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
        left_ -= static_cast<std::uint64_t>(got);
    }
    return done;
}

void forEachLinePiece(RegularFile& file, std::uint64_t from, std::uint64_t to, const Piece& hand)
{
    std::unique_ptr<char[]> buffer(new char[2 * kPiece]);
    std::uint64_t at = from;  // where in the file buffer[0] stands
    std::size_t held = 0;
    if (from > 0) {
        // The line under `from` began in the part before.
        file.seek(from - 1);
        for (at = from - 1;; at += held) {
            held = file.read(buffer.get(), kPiece);
            if (held == 0)
                return;
            const void* end = std::memchr(buffer.get(), '\n', held);
            if (end != nullptr) {
                const std::size_t skip = static_cast<const char*>(end) - buffer.get() + 1;
                std::memmove(buffer.get(), buffer.get() + skip, held - skip);
                held -= skip;
                at += skip;
                break;
            }
        }
    } else {
        file.seek(0);
    }
    if (at >= to)
        return;  // no line begins in the part
    // The part ends at the first line end at or after to - 1.
    while (true) {
        held += file.read(buffer.get() + held, 2 * kPiece - held);
        if (held == 0)
            return;
        const std::string_view piece(buffer.get(), held);
        const bool atEnd = held < 2 * kPiece;  // of the file
        if (at + held >= to) {
            const std::size_t last = piece.find('\n', to - 1 > at ? static_cast<std::size_t>(to - 1 - at) : 0);
            if (last != std::string_view::npos) {
                hand(piece.substr(0, last + 1));
                return;
            }
        }
        std::size_t cut = piece.rfind('\n');
        if (cut == std::string_view::npos)
            cut = piece.find_last_of(" \t");
        const std::size_t take = cut == std::string_view::npos || atEnd ? held : cut + 1;
        hand(piece.substr(0, take));
        if (atEnd)
            return;
        std::memmove(buffer.get(), buffer.get() + take, held - take);
        held -= take;
        at += take;
    }
}

namespace {

// Where a piece of `held` bytes is cut: after its last line end, at an
// even place in UTF-16; else after its last zero byte; else whole.
std::size_t cutOf(std::string_view piece, bool utf16)
{
    for (std::size_t lf = piece.rfind('\n'); lf != std::string_view::npos && lf > 0; lf = piece.rfind('\n', lf - 1)) {
        const std::size_t after = lf + 1;
        if (!utf16)
            return after;
        // "\n\0" (little-endian) ends at an even place, "\0\n" (big) too.
        if (after % 2 == 0 && piece[lf - 1] == '\0')
            return after;
        if (after % 2 == 1 && after < piece.size() && piece[after] == '\0')
            return after + 1;
    }
    const std::size_t zero = piece.rfind('\0');
    if (zero != std::string_view::npos && zero > 0 && (!utf16 || (zero + 1) % 2 == 0))
        return zero + 1;
    return utf16 ? piece.size() & ~std::size_t(1) : piece.size();
}

}  // namespace

void forEachPiece(RegularFile& file, bool utf16, const Piece& hand)
{
    std::unique_ptr<char[]> buffer(new char[2 * kPiece]);
    std::size_t held = 0;
    file.seek(0);
    while (true) {
        held += file.read(buffer.get() + held, 2 * kPiece - held);
        if (held == 0)
            return;
        const bool atEnd = held < 2 * kPiece;
        const std::string_view piece(buffer.get(), held);
        std::size_t take = atEnd ? held : cutOf(piece.substr(0, kPiece + kPiece / 2), utf16);
        if (take == 0)
            take = held;
        hand(piece.substr(0, take));
        if (atEnd)
            return;
        std::memmove(buffer.get(), buffer.get() + take, held - take);
        held -= take;
    }
}

}  // namespace verdalix::harvest
