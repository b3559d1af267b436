// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The members of an archive (zip, tar, 7z) or a compressed file (gzip,
// bzip2, xz), by libarchive, each read by its own format, to any depth the
// limits allow. Office documents are zip archives of XML and are read so.
// An encrypted or damaged member is skipped with its reason; an archive
// that unpacks to more than the limits allow stops there.
#include <string>
#include <string_view>

namespace verdalix::harvest {

class PartReader;

void readArchive(std::string_view bytes, PartReader& reader, const std::string& where, int depth);

}  // namespace verdalix::harvest
