// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file to harvest: every reader the content leads to (mail,
// markup, PDF, archives, encodings, text runs) either reads it or skips it
// with a reason, never crashes, and keeps to the limits it claims: it
// unpacks no more than its budget (and one chunk or stream past it, which
// is how it finds it is over), and no input takes it more than seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harvest/content_reader.h"
#include "harvest/format_readers.h"
#include "harvest/harvest_errors.h"
#include "text/bare_addresses.h"

using namespace verdalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The readers' module, loaded before the first input is read: an input
    // must never pass for read because the module was missing (that throws
    // here), and the fuzzer sees the module's code from its first run.
    static const bool loaded = (harvest::formatReaders(), true);
    (void)loaded;
    harvest::Limits limits;
    limits.maxExpanded = 64 << 20;
    std::uint64_t texts = 0;
    harvest::ContentReader reader(
        [&](std::string_view utf8, const std::string&) {
            texts += utf8.size();
            text::forEachAddressInUtf8Text(utf8, [](std::string_view) {});
        },
        [](const std::string&, const std::string& reason) {
            if (reason.empty())
                std::abort();
        },
        limits);
    const auto start = std::chrono::steady_clock::now();
    try {
        reader.readFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const harvest::Skip& skip) {
        if (std::string_view(skip.what()).empty())
            std::abort();
    }
    if (reader.unpackedBytes() > limits.maxExpanded + std::max<std::uint64_t>(size, 1 << 16)) {
        std::fprintf(stderr, "unpacked %llu bytes\n", static_cast<unsigned long long>(reader.unpackedBytes()));
        std::abort();
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        std::fprintf(stderr, "an input took more than a minute\n");
        std::abort();
    }
    return 0;
}
