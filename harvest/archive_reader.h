// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The members of an archive (zip, tar, 7z) or a compressed file (gzip,
// bzip2, xz), by libarchive, each read by its own format, to any depth the
// limits allow. Office documents are zip archives of XML and are read so.
// An encrypted or damaged member is skipped with its reason; an archive
// that unpacks to more than the limits allow stops there. A member larger
// than may be held in memory is unpacked into a temporary file and read
// from there.
#include <cstdint>
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readArchive(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
// The same of an open file of `size` bytes, read as it unpacks, never whole.
void readArchiveFile(int fd, std::uint64_t size, PartReader& reader, const std::string& where, int depth);

}  // namespace verdalix::harvest
