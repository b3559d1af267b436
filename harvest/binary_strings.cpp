// SPDX-License-Identifier: GPL-3.0-or-later
#include "binary_strings.h"

namespace verdalix::harvest {

namespace {

bool isPrintable(unsigned char c)
{
    return (c >= 0x20 && c < 0x7F) || c == '\t';
}

// Runs of printable ASCII at every `step` bytes from `first`: any run
// (step 1), or one whose characters each stand beside a zero byte (step 2,
// UTF-16 in either byte order and alignment).
void runs(std::string_view bytes, std::size_t first, std::size_t step, std::size_t shortest, std::string& out)
{
    std::string run;
    const auto flush = [&] {
        if (run.size() >= shortest)
            out.append(run).append("\n");
        run.clear();
    };
    for (std::size_t i = first; i + step <= bytes.size(); i += step) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool zeroBeside =
            step == 1 || (i + 1 < bytes.size() && bytes[i + 1] == '\0') || (i > 0 && bytes[i - 1] == '\0');
        if (isPrintable(c) && zeroBeside)
            run += static_cast<char>(c);
        else
            flush();
    }
    flush();
}

}  // namespace

std::string stringsOf(std::string_view bytes, std::size_t shortest)
{
    std::string out;
    runs(bytes, 0, 1, shortest, out);
    runs(bytes, 0, 2, shortest, out);
    runs(bytes, 1, 2, shortest, out);
    return out;
}

}  // namespace verdalix::harvest
