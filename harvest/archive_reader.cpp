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

void readOpenArchive(archive* a, std::uint64_t packedSize, PartReader& reader, const std::string& where, int depth);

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
    readOpenArchive(a.get(), bytes.size(), reader, where, depth);
}

void readArchiveFile(int fd, std::uint64_t size, PartReader& reader, const std::string& where, int depth)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw Skip(std::strerror(errno));
    Archive a = newArchive();
    if (archive_read_open_fd(a.get(), fd, 1 << 16) != ARCHIVE_OK)
        throw Skip("a damaged archive: " + errorOf(a.get()));
    readOpenArchive(a.get(), size, reader, where, depth);
}

namespace {

void readOpenArchive(archive* a, std::uint64_t packedSize, PartReader& reader, const std::string& where, int depth)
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
        char buffer[1 << 16];
        la_ssize_t n = 0;
        std::uint64_t memberUnpacked = 0;
        bool tooLarge = false;
        bool noRoom = false;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            unpacked += static_cast<std::uint64_t>(n);
            memberUnpacked += static_cast<std::uint64_t>(n);
            if (memberUnpacked > allowed) {
                tooLarge = true;
                break;
            }
            try {
                reader.unpacked(static_cast<std::uint64_t>(n));
            } catch (const Skip& limit) {
                if (wholeFile || members == 1)
                    throw;
                reader.skipped(member, std::string(limit.what()) + "; the members after it are not read");
                return;
            }
            try {
                data.add(buffer, static_cast<std::size_t>(n));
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
        if (n < 0) {
            reader.skipped(member, "damaged: " + errorOf(a));
            if (n == ARCHIVE_FATAL)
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
