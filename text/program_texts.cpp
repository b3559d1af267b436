// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_texts.h"

namespace verdalix::text {

namespace {

// Holds the program's texts in two ready-made encodings and picks one by whether the code page is
// double-byte; the summary line is put together from the picked set around a decimal count.
std::string repeat(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

}  // namespace

const ProgramTexts& programTexts(CodePage cp)
{
    // Both sets are built on the first call, whichever is asked for, and the returned reference
    // stays good until the program ends.
    static const ProgramTexts utf8 {
        repeat("\u2026", 14),
        "\u5171\u6709\u6570\u636e:",
        "\u6761",
        "\u65e0\u6ce8\u91ca",
        "\u8be5\u7535\u5b50\u90ae\u4ef6\u5730\u5740\u5df2\u5b58\u5728!",
    };
    static const ProgramTexts cp936 {
        repeat("\xa1\xad", 14),
        "\xb9\xb2\xd3\xd0\xca\xfd\xbe\xdd:",
        "\xcc\xf5",
        "\xce\xde\xd7\xa2\xca\xcd",
        "\xb8\xc3\xb5\xe7\xd7\xd3\xd3\xca\xbc\xfe\xb5\xd8\xd6\xb7\xd2\xd1\xb4\xe6\xd4\xda!",
    };
    return cp.isDoubleByte() ? cp936 : utf8;
}

std::string summaryLine(long long count, CodePage cp)
{
    const ProgramTexts& t = programTexts(cp);
    return t.summaryPrefix + std::to_string(count) + t.summarySuffix;
}

}  // namespace verdalix::text
