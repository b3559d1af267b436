// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "harvest_errors.h"
#include "part_reader.h"
#include "spilled_file.h"

namespace verdalix::harvest {

namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string errorOf(archive* a)
{
    const char* why = archive_error_string(a);
    return why ? why : "unreadable";
}

// Files inside office documents that hold no text of the document.
bool isMedia(const std::string& name)
{
    for (const char* folder : {"media/", "Pictures/", "Thumbnails/", "fonts/", "embeddings/"})
        if (name.find(folder) != std::string::npos)
            return true;
    return false;
}

// What a gzip file says it unpacks to (the last member's size, modulo
// 4 GiB, in its last four bytes): a hint only, 0 when there is none.
std::uint64_t gzipSizeHint(std::string_view head, std::string_view tail)
{
    if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0x1f || static_cast<unsigned char>(head[1]) != 0x8b ||
        tail.size() != 4)
        return 0;
    std::uint64_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | static_cast<unsigned char>(tail[static_cast<std::size_t>(i)]);
    return size;
}

void readOpenArchive(archive* a, std::uint64_t packedSize, std::uint64_t gzipHint, PartReader& reader,
                     const std::string& where, int depth);

Archive newArchive()
{
    Archive a(archive_read_new(), &archive_read_free);
    archive_read_support_filter_all(a.get());
    // The archive formats, but none that reads plain text as a listing
    // (mtree) or as nothing (empty).
    for (const auto support :
         {archive_read_support_format_zip, archive_read_support_format_tar, archive_read_support_format_7zip,
          archive_read_support_format_cpio, archive_read_support_format_rar, archive_read_support_format_rar5,
          archive_read_support_format_iso9660, archive_read_support_format_cab, archive_read_support_format_ar})
        support(a.get());
    archive_read_support_format_raw(a.get());  // a compressed file that is no archive
    return a;
}

}  // namespace

void readArchive(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
{
    Archive a = newArchive();
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        throw Skip("a damaged archive: " + errorOf(a.get()));
    const std::uint64_t hint =
        bytes.size() >= 18 ? gzipSizeHint(bytes.substr(0, 2), bytes.substr(bytes.size() - 4)) : 0;
    readOpenArchive(a.get(), bytes.size(), hint, reader, where, depth);
}

void readArchiveFile(int fd, std::uint64_t size, PartReader& reader, const std::string& where, int depth)
{
    std::uint64_t hint = 0;
    if (size >= 18) {
        char head[2], tail[4];
        if (::pread(fd, head, 2, 0) == 2 && ::pread(fd, tail, 4, static_cast<off_t>(size - 4)) == 4)
            hint = gzipSizeHint(std::string_view(head, 2), std::string_view(tail, 4));
    }
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw Skip(std::strerror(errno));
    Archive a = newArchive();
    if (archive_read_open_fd(a.get(), fd, 1 << 16) != ARCHIVE_OK)
        throw Skip("a damaged archive: " + errorOf(a.get()));
    readOpenArchive(a.get(), size, hint, reader, where, depth);
}

namespace {

void readOpenArchive(archive* a, std::uint64_t packedSize, std::uint64_t gzipHint, PartReader& reader,
                     const std::string& where, int depth)
{
    // A member that unpacks to more than `allowed` is a bomb: it is skipped
    // and the members after it are read, until the archive as a whole has
    // unpacked a few times that (many bombs in one archive).
    const std::uint64_t allowed =
        std::max<std::uint64_t>(packedSize * reader.limits().maxRatio, reader.limits().alwaysAllowed);
    const std::uint64_t allowedInAll = 4 * allowed;
    const std::string bomb =
        "unpacks to more than " + std::to_string(reader.limits().maxRatio) + " times its size: a decompression bomb?";
    std::uint64_t unpacked = 0;
    int members = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc == ARCHIVE_FATAL || rc == ARCHIVE_RETRY) {
            if (members == 0)
                throw Skip("a damaged archive: " + errorOf(a));
            reader.skipped(where, "damaged after " + std::to_string(members) + " members: " + errorOf(a));
            return;
        }
        const char* path = archive_entry_pathname(entry);
        const std::string name = path ? path : "?";
        const std::string member = where + ":" + name;
        if (archive_entry_filetype(entry) != AE_IFREG && archive_entry_filetype(entry) != 0)
            continue;
        ++members;
        if (isMedia(name))
            continue;
        if (archive_entry_is_encrypted(entry)) {
            reader.skipped(member, "encrypted");
            continue;
        }
        // A compressed file that is no archive is its one member: a bomb
        // there is the file's.
        const bool wholeFile = archive_format(a) == ARCHIVE_FORMAT_RAW;
        // A member larger than may be held in memory goes on into a file.
        PartBytes data(reader.limits().heldWhole);
        // Never more than the member may unpack to, whatever it claims.
        const std::uint64_t expected = archive_entry_size_is_set(entry)
            ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)))
            : (wholeFile ? gzipHint : 0);
        data.expect(std::min(expected, allowed));
        // The blocks as the library unpacks them, not copied to a buffer
        // of ours first.
        const void* block = nullptr;
        std::size_t blockSize = 0;
        la_int64_t blockOffset = 0;
        int read = ARCHIVE_OK;
        std::uint64_t memberUnpacked = 0;
        bool tooLarge = false;
        bool noRoom = false;
        while ((read = archive_read_data_block(a, &block, &blockSize, &blockOffset)) == ARCHIVE_OK) {
            const std::uint64_t n = blockSize;
            unpacked += n;
            memberUnpacked += n;
            if (memberUnpacked > allowed) {
                tooLarge = true;
                break;
            }
            try {
                reader.unpacked(n);
            } catch (const Skip& limit) {
                if (wholeFile || members == 1)
                    throw;
                reader.skipped(member, std::string(limit.what()) + "; the members after it are not read");
                return;
            }
            try {
                data.add(static_cast<const char*>(block), blockSize);
            } catch (const Skip& why) {
                reader.skipped(member, std::string("larger than may be held in memory, and ") + why.what());
                noRoom = true;
                break;
            }
        }
        if (noRoom)
            continue;
        if (tooLarge) {
            if (wholeFile)
                throw Skip(bomb);
            reader.skipped(member, bomb);
            if (unpacked > allowedInAll) {
                reader.skipped(where,
                               "the members after " + name +
                                   " are not read: the archive unpacks to more "
                                   "than " +
                                   std::to_string(4 * reader.limits().maxRatio) + " times its size");
                return;
            }
            continue;
        }
        if (read != ARCHIVE_EOF) {
            reader.skipped(member, "damaged: " + errorOf(a));
            if (read == ARCHIVE_FATAL)
                return;
            continue;
        }
        try {
            data.readBy(reader, member, depth + 1);
        } catch (const Skip& skip) {
            reader.skipped(member, skip.what());
        }
    }
}

}  // namespace

}  // namespace verdalix::harvest
