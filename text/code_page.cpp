// SPDX-License-Identifier: GPL-3.0-or-later
#include "code_page.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>

namespace verdalix::text {

namespace {
// Maps charset names to one of two code pages and keeps the process-wide choice, which is
// unsynchronised, so set it before other threads read it.
CodePage g_active = CodePage::utf8();
}

CodePage CodePage::fromCharsetName(std::string_view charset)
{
    std::string name;
    for (char c : charset) {
        // Spellings differ in separators and case: "EUC-CN" and "euc_cn" both become EUCCN.
        if (c != '-' && c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "CP936" || name == "EUCCN")
        return cp936();
    return utf8();
}

CodePage CodePage::fromLocale()
{
    return fromCharsetName(nl_langinfo(CODESET));
}

CodePage activeCodePage()
{
    return g_active;
}
void setActiveCodePage(CodePage cp)
{
    g_active = cp;
}

}  // namespace verdalix::text
