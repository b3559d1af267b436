// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own texts that end up in a pane, the table or a file, as
// bytes of the active code page.
#include <string>

#include "code_page.h"

namespace verdalix::text {

struct ProgramTexts {
    std::string separatorLine;  // 14 horizontal ellipses
    std::string summaryPrefix;  // "共有数据:"
    std::string summarySuffix;  // "条"
    std::string noComment;  // "无注释"
    std::string duplicateWarning;  // "该电子邮件地址已存在!"
};

const ProgramTexts& programTexts(CodePage cp);

// "共有数据:" count "条" with nothing between them.
std::string summaryLine(long long count, CodePage cp);

}  // namespace verdalix::text
