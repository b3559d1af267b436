// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A harvest: the bare addresses of files and folders (walked recursively
// in name order), whatever their format (ContentReader), each address once
// (its first spelling: one mailbox, whatever its letter case), in the order
// found, in the code page. An address the code page cannot write is given
// with its domain in ASCII form, or not at all. Nothing is written but
// what is handed to `found`; the mail list's own files are never opened; a
// folder reached twice (a symbolic link loop) is read once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "content_reader.h"
#include "text/code_page.h"

namespace verdalix::harvest {

struct HarvestSummary {
    long long files = 0;      // read, whole or in part
    long long addresses = 0;  // handed on
    std::vector<std::pair<std::string, std::string>> skipped;  // where, why

    // "harvest: files=N addresses=M skipped=K"
    std::string line() const;
};

class Harvest {
public:
    using Found = std::function<void(std::string_view address, const std::string& where)>;
    Harvest(text::CodePage cp, Found found, Limits limits = {});

    void addPath(const std::string& path);
    void addBytes(std::string_view bytes, const std::string& where);

    const HarvestSummary& summary() const { return summary_; }
    // Called before each file is read, for progress.
    std::function<void(const std::string& where)> onFile;

private:
    void file(const std::filesystem::path& path);
    void folder(const std::filesystem::path& path);
    void textFound(std::string_view utf8, const std::string& where);
    void skip(const std::string& where, const std::string& why);

    text::CodePage cp_;
    Found found_;
    ContentReader reader_;
    HarvestSummary summary_;
    std::unordered_set<std::string> seen_;
    std::set<std::pair<std::uintmax_t, std::uintmax_t>> folders_;  // device, inode
};

}  // namespace verdalix::harvest
