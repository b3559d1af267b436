// SPDX-License-Identifier: GPL-3.0-or-later
#include "compressed_rtf.h"

#include <array>
#include <cstdint>

#include "harvest_errors.h"

namespace verdalix::harvest {

namespace {

// What the dictionary holds before the first byte is unpacked.
constexpr std::string_view kPreload =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kPreload.size() == 207);

constexpr std::uint32_t kCompressed = 0x75465A4C;  // "LZFu"
constexpr std::uint32_t kStoredAsIs = 0x414C454D;  // "MELA"

std::uint32_t littleEndianAt(std::string_view b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

}  // namespace

std::string uncompressedRtf(std::string_view stored, std::size_t most)
{
    if (stored.size() < 16)
        throw Skip("a damaged RTF body: shorter than its header");
    const std::uint32_t compressedSize = littleEndianAt(stored, 0);
    const std::size_t rawSize = std::min<std::size_t>(littleEndianAt(stored, 4), most);
    const std::uint32_t type = littleEndianAt(stored, 8);
    const std::size_t end = std::min<std::size_t>(stored.size(), std::size_t(compressedSize) + 4);
    if (type == kStoredAsIs)
        return std::string(stored.substr(16, std::min(rawSize, end > 16 ? end - 16 : 0)));
    if (type != kCompressed)
        throw Skip("a damaged RTF body: neither compressed nor stored");

    std::array<char, 4096> dictionary {};
    kPreload.copy(dictionary.data(), kPreload.size());
    std::size_t write = kPreload.size();
    std::string out;
    const auto put = [&](char c) {
        out += c;
        dictionary[write] = c;
        write = (write + 1) % dictionary.size();
    };
    std::size_t at = 16;
    while (at < end && out.size() < rawSize) {
        const auto control = static_cast<unsigned char>(stored[at++]);
        for (int bit = 0; bit < 8 && at < end && out.size() < rawSize; ++bit) {
            if ((control & (1u << bit)) == 0) {
                put(stored[at++]);
                continue;
            }
            if (at + 1 >= end)
                throw Skip("a damaged RTF body: a reference cut short");
            const unsigned reference =
                (unsigned(static_cast<unsigned char>(stored[at])) << 8) | static_cast<unsigned char>(stored[at + 1]);
            at += 2;
            const std::size_t offset = reference >> 4;
            if (offset == write)
                return out;  // the end
            const std::size_t length = (reference & 0xF) + 2;
            for (std::size_t i = 0; i < length; ++i)
                put(dictionary[(offset + i) % dictionary.size()]);
        }
    }
    if (out.size() > rawSize)
        out.resize(rawSize);
    return out;
}

}  // namespace verdalix::harvest
