// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A harvest: the bare addresses of files and folders (walked recursively
// in name order), whatever their format (ContentReader), each address once
// (its first spelling: one mailbox, whatever its letter case), in the order
// of the files and within each file, in the code page. An address the code
// page cannot write is given with its domain in ASCII form, or not at all.
// The files are read in parallel on every core, their findings handed on in
// order. Nothing is written but what is handed to `found`; the mail list's
// own files are never opened; a folder reached twice (a symbolic link loop)
// is read once, a link out of the folder given is not followed, and the
// system's trees (/proc, /sys, /dev) are not entered unless given: each
// says so as a skip. Only regular files are opened.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content_reader.h"
#include "seen_keys.h"
#include "text/code_page.h"

namespace verdalix::harvest {

struct HarvestSummary {
    long long files = 0;  // read, whole or in part
    long long items = 0;  // messages, contacts and calendar items of mail stores
    long long addresses = 0;  // handed on
    std::vector<std::pair<std::string, std::string>> skipped;  // where, why

    // "harvest: files=N addresses=M skipped=K", with " messages=I" after the
    // files where mail stores were read
    std::string line() const;
};

class Harvest {
public:
    using Found = std::function<void(std::string_view address, const std::string& where)>;
    Harvest(text::CodePage cp, Found found, Limits limits = {});

    // What to read: a file or a folder, or bytes already at hand ("-").
    void addPath(const std::string& path);
    void addBytes(std::string bytes, const std::string& where);
    // Reads everything added, handing on what it finds; then the summary
    // holds. The folders are walked on a thread of their own while the
    // files found so far are read. Whatever onFile throws ends the run.
    void run();

    const HarvestSummary& summary() const { return summary_; }
    // Called on the caller's thread before each file's findings are handed
    // on, for progress and cancelling.
    std::function<void(const std::string& where)> onFile;
    // Threads to read with; 0 for one per core.
    unsigned threads = 0;

private:
    struct Job {
        std::string where;
        std::optional<std::string> bytes;  // read from `where` when empty
        // A part of a large plain text file: the lines that begin in it.
        struct Lines {
            std::uint64_t from, to;
        };
        std::optional<Lines> lines;
    };
    struct Findings;
    // What was added, in order: a path, or bytes at hand.
    struct Given {
        std::string where;
        std::optional<std::string> bytes;
    };
    // The walk, on its thread: each job it finds is handed to `job`; it
    // stops early once `stopped` says so.
    struct Walk {
        std::function<void(Job)> job;
        std::function<bool()> stopped;
        std::vector<std::pair<std::string, std::string>> skipped;
    };
    void walk(Walk& w);
    // A path met in the tree given as root (canonical; empty for a path
    // that has none, read as it is).
    void addUnder(Walk& w, const std::string& path, const std::filesystem::path& root);
    void folder(Walk& w, const std::filesystem::path& path, const std::filesystem::path& root);
    Findings read(const Job& job, const Limits& limits) const;
    void handOn(Findings& findings);

    text::CodePage cp_;
    Found found_;
    Limits limits_;
    mutable HeldBytes held_;  // by the reading threads
    HarvestSummary summary_;
    std::vector<Given> given_;
    SeenKeys seen_;
    std::set<std::pair<std::uintmax_t, std::uintmax_t>> folders_;  // device, inode
};

}  // namespace verdalix::harvest
