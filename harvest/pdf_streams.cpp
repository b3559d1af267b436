// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_streams.h"

#include <algorithm>
#include <zlib.h>

namespace verdalix::harvest {

namespace {

// The bytes one zlib stream starting at `data` unpacks to, no further than
// just past `most`; what cannot be inflated counts as far as it went.
std::uint64_t inflatedSize(std::string_view data, std::uint64_t most)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return 0;
    static thread_local unsigned char scratch[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0x7FFFFFFF));
    std::uint64_t out = 0;
    while (out <= most) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out += sizeof scratch - z.avail_out;
        if (rc != Z_OK)
            break;  // the end, damage, or nothing more to read
        if (z.avail_out == sizeof scratch && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return out;
}

}  // namespace

std::uint64_t pdfUnpackedSize(std::string_view pdf, std::uint64_t most)
{
    std::uint64_t total = 0;
    constexpr std::string_view kStream = "stream";
    for (std::size_t at = pdf.find(kStream); at != std::string_view::npos && total <= most;
         at = pdf.find(kStream, at + kStream.size())) {
        // "stream" that begins data: after a dictionary, before a line end;
        // not the end of "endstream".
        if (at >= 3 && pdf.substr(at - 3, 3) == "end")
            continue;
        std::size_t data = at + kStream.size();
        if (pdf.substr(data, 2) == "\r\n")
            data += 2;
        else if (data < pdf.size() && (pdf[data] == '\n' || pdf[data] == '\r'))
            data += 1;
        else
            continue;
        // The stream's dictionary: from its object's start.
        const std::size_t obj = pdf.rfind(" obj", at);
        const std::size_t from = std::max(at > 4096 ? at - 4096 : 0, obj == std::string_view::npos ? 0 : obj);
        const std::string_view dictionary = pdf.substr(from, at - from);
        if (dictionary.find("FlateDecode") == std::string_view::npos ||
            dictionary.find("/Image") != std::string_view::npos)
            continue;
        total += inflatedSize(pdf.substr(data), most - std::min(total, most));
    }
    return total;
}

}  // namespace verdalix::harvest
