// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a PDF's compressed streams unpack to, counted before the PDF reader
// decodes them: a small file whose streams unpack to gigabytes (a
// compression bomb) is told before it takes the reader's time and memory.
#include <cstdint>
#include <string_view>

namespace verdalix::harvest {

// The bytes the Flate streams of the PDF unpack to, images left out (text
// is never read from them), counted no further than just past `most`.
std::uint64_t pdfUnpackedSize(std::string_view pdf, std::uint64_t most);

}  // namespace verdalix::harvest
