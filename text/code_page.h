// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's byte code page: UTF-8, or the Chinese double-byte code page
// 936 whose lead bytes are 0x81..0xFE. It decides two things only: which
// byte pairs replace-whole-text keeps together, and which bytes lower-case
// may touch.
#include <string>
#include <string_view>

namespace verdalix::text {

class CodePage {
public:
    enum class Kind { Utf8, Cp936 };

    constexpr CodePage() = default;
    constexpr explicit CodePage(Kind kind) : kind_(kind) {}

    static constexpr CodePage utf8() { return CodePage(Kind::Utf8); }
    static constexpr CodePage cp936() { return CodePage(Kind::Cp936); }

    // The code page of the process locale's character set (LC_CTYPE):
    // GBK, GB2312, GB18030 or CP936 give 936, everything else UTF-8.
    static CodePage fromLocale();
    static CodePage fromCharsetName(std::string_view charset);

    Kind kind() const { return kind_; }
    bool isDoubleByte() const { return kind_ == Kind::Cp936; }

    // True when b starts a two-byte character whose second byte must never
    // be read as a byte of its own.
    bool isLeadByte(unsigned char b) const { return kind_ == Kind::Cp936 && b >= 0x81 && b <= 0xFE; }

    // The iconv name of the code page, for converting the window's texts.
    const char* iconvName() const { return kind_ == Kind::Cp936 ? "CP936" : "UTF-8"; }

    friend bool operator==(CodePage, CodePage) = default;

private:
    Kind kind_ = Kind::Utf8;
};

// The code page the program runs in, chosen once at start-up.
CodePage activeCodePage();
void setActiveCodePage(CodePage cp);

}  // namespace verdalix::text
