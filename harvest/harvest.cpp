// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "file_reading.h"
#include "harvest_errors.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/domain_names.h"
#include "text/encoding.h"
#include "text/guarded_files.h"
#include "text/primitives.h"

namespace verdalix::harvest {

namespace {

// Plain text larger than this is read by several threads, each taking the
// lines that begin in its own part of the file.
constexpr std::uint64_t kPart = std::uint64_t(16) << 20;

// The parts of a large plain text file, for threads to read side by side;
// one part for anything else (and for what cannot be read: reading it says
// why).
std::vector<std::uint64_t> partsOf(const std::string& path, const Limits& limits)
{
    std::vector<std::uint64_t> starts {0};
    try {
        RegularFile file(path, limits.largestFile);
        if (file.size() <= kPart)
            return starts;
        std::string head(kPiece, '\0');
        head.resize(file.read(head.data(), head.size()));
        if (!ContentReader::isPlainUtf8Text(head))
            return starts;
        for (std::uint64_t from = kPart; from < file.size(); from += kPart)
            starts.push_back(from);
    } catch (const Skip&) {
    }
    return starts;
}

}  // namespace

std::string HarvestSummary::line() const
{
    return "harvest: files=" + std::to_string(files) + (items > 0 ? " messages=" + std::to_string(items) : "") +
        " addresses=" + std::to_string(addresses) + " skipped=" + std::to_string(skipped.size());
}

// What reading one file found: its addresses in UTF-8, each with the key
// of its mailbox (worked out here, on the reading thread) and the part of
// the file it stood in.
struct Harvest::Findings {
    // Each address and its key are spans of `bytes`: one allocation for
    // them all, not two for each.
    struct Address {
        std::size_t at, size, keySize;  // the address, then its key
        std::size_t where;  // in wheres
    };
    std::string bytes;
    bool read = false;
    bool laterPart = false;  // of a file read by parts: the file is counted once
    std::vector<Address> addresses;
    std::vector<std::string> wheres;
    std::vector<std::pair<std::string, std::string>> skipped;
    long long items = 0;
    // size() as the run counted it among the findings it holds.
    std::size_t counted = 0;

    // What it holds in memory, near enough.
    std::size_t size() const
    {
        std::size_t n = bytes.capacity() + addresses.capacity() * sizeof(Address);
        for (const std::string& w : wheres)
            n += w.capacity();
        for (const auto& [where, why] : skipped)
            n += where.capacity() + why.capacity();
        return n;
    }
};

Harvest::Harvest(text::CodePage cp, Found found, Limits limits)
    : cp_(cp), found_(std::move(found)), limits_(limits), held_(limits.heldByAll)
{
}

namespace {

// Whether path is `folder` or lies under it (both made canonical).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;  // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// The kernel's and devices' own trees: files there are no documents, and
// some never end.
bool isSystemTree(const std::filesystem::path& canonical)
{
    for (const char* tree : {"/proc", "/sys", "/dev"})
        if (isWithin(canonical, tree))
            return true;
    return false;
}

}  // namespace

void Harvest::addPath(const std::string& path)
{
    given_.push_back(Given {path, std::nullopt});
}

void Harvest::addBytes(std::string bytes, const std::string& where)
{
    given_.push_back(Given {where, std::move(bytes)});
}

void Harvest::walk(Walk& w)
{
    for (Given& given : given_) {
        if (w.stopped())
            return;
        if (given.bytes) {
            w.job(Job {given.where, std::move(given.bytes), std::nullopt});
            continue;
        }
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::weakly_canonical(given.where, ec);
        addUnder(w, given.where, ec ? std::filesystem::path() : root);
    }
}

void Harvest::addUnder(Walk& w, const std::string& path, const std::filesystem::path& root)
{
    if (w.stopped())
        return;
    std::error_code ec;
    // Inside a folder given, a link is followed only within it, and no
    // folder is read twice (a link loop), and the system's trees are not
    // entered: each says so.
    if (!root.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (!ec && (!isWithin(target, root) || (isSystemTree(target) && !isSystemTree(root)))) {
            w.skipped.emplace_back(path, "a link out of the folder given, to " + target.string());
            return;
        }
    }
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status)) {
        folder(w, path, root);
        return;
    }
    // What cannot be read says so when read.
    const std::vector<std::uint64_t> starts = partsOf(path, limits_);
    if (starts.size() == 1) {
        w.job(Job {path, std::nullopt, std::nullopt});
        return;
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t to = i + 1 < starts.size() ? starts[i + 1] : std::numeric_limits<std::uint64_t>::max();
        w.job(Job {path, std::nullopt, Job::Lines {starts[i], to}});
    }
}

void Harvest::folder(Walk& w, const std::filesystem::path& path, const std::filesystem::path& root)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        w.job(Job {path.string(), std::nullopt, std::nullopt});
        return;
    }
    if (!folders_.emplace(st.st_dev, st.st_ino).second) {
        w.skipped.emplace_back(path.string(), "a folder read already (reached again through a link)");
        return;
    }
    std::error_code canonicalError;
    if (!root.empty() && !isSystemTree(root) && isSystemTree(std::filesystem::weakly_canonical(path, canonicalError))) {
        w.skipped.emplace_back(path.string(), "a tree of the system's, not of documents");
        return;
    }
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        w.skipped.emplace_back(path.string(), ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const std::filesystem::path& entry : entries)
        addUnder(w, entry.string(), root);
}

Harvest::Findings Harvest::read(const Job& job, const Limits& limits) const
{
    Findings findings;
    findings.laterPart = job.lines && job.lines->from > 0;
    // Each mailbox once in the file's findings too: what they hold grows
    // with the file's addresses, not with how often it repeats them.
    SeenKeys inFile;
    ContentReader reader(
        [&](std::string_view utf8, const std::string& where) {
            if (findings.wheres.empty() || findings.wheres.back() != where)
                findings.wheres.push_back(where);
            const std::size_t at = findings.wheres.size() - 1;
            text::forEachAddressInUtf8Text(utf8, [&](std::string_view address) {
                if (!text::withinAddressLengths(address))
                    return;  // no address a person could write to
                const std::string key = text::mailboxKey(address, text::CodePage::utf8());
                if (!inFile.insert(key))
                    return;
                findings.addresses.push_back({findings.bytes.size(), address.size(), key.size(), at});
                findings.bytes.append(address).append(key);
            });
        },
        [&](const std::string& where, const std::string& why) { findings.skipped.emplace_back(where, why); }, limits,
        &held_);
    reader.items = [&](std::uint64_t n) { findings.items += static_cast<long long>(n); };
    try {
        if (job.bytes) {
            reader.readFile(*job.bytes, job.where);
        } else {
            std::error_code ec;
            if (!std::filesystem::exists(job.where, ec))
                throw Skip(ec ? ec.message() : std::strerror(ENOENT));
            if (text::isGuardedFile(job.where))
                throw Skip("the mail list's own file");
            RegularFile file(job.where, limits.largestFile);
            if (job.lines)
                forEachLinePiece(file, job.lines->from, job.lines->to,
                                 [&](std::string_view lines) { reader.text(lines, job.where); });
            else
                reader.readOpenFile(file, job.where);
        }
        findings.read = true;
    } catch (const Skip& why) {
        findings.skipped.emplace_back(job.where, why.what());
    } catch (const std::bad_alloc&) {
        findings.skipped.emplace_back(job.where, "out of memory");
    }
    return findings;
}

void Harvest::run()
{
    // The jobs as the walk finds them, and their findings as the readers
    // make them; a deque keeps each where it is while more are added.
    std::deque<Job> jobs;
    std::deque<std::optional<Findings>> results;
    std::mutex mutex;
    std::condition_variable found, ready, room;
    std::size_t next = 0, handed = 0;
    bool walked = false, stop = false;
    std::exception_ptr walkError;
    const unsigned count = std::max(1u, threads ? threads : std::thread::hardware_concurrency());
    // Workers run at most this many files ahead of what has been handed on,
    // and hold at most this much of findings not handed on yet: far enough
    // that one slow file (a large PDF, a long compressed changelog) does
    // not leave the other threads waiting for it, near enough that what is
    // held stays bounded. The file being handed on next is always read, so
    // the bound never stops the run.
    const std::size_t ahead = 1024 * std::size_t(count);
    constexpr std::size_t kMostHeld = std::size_t(64) << 20;
    std::size_t held = 0;

    Walk w;
    w.job = [&](Job job) {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            results.emplace_back();
        }
        found.notify_all();
        room.notify_all();
    };
    w.stopped = [&] {
        const std::lock_guard lock(mutex);
        return stop;
    };
    std::thread walker([&] {
        try {
            walk(w);
        } catch (...) {
            walkError = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            walked = true;
        }
        found.notify_all();
        room.notify_all();
    });
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; ++t) {
        workers.emplace_back([&] {
            while (true) {
                const Job* job;
                std::size_t i;
                {
                    std::unique_lock lock(mutex);
                    room.wait(lock, [&] {
                        return stop ||
                            (next < jobs.size() && (next == handed || (next < handed + ahead && held < kMostHeld))) ||
                            (walked && next >= jobs.size());
                    });
                    if (stop || next >= jobs.size())
                        return;
                    i = next++;
                    job = &jobs[i];
                }
                Findings f = read(*job, limits_);
                f.counted = f.size();
                const std::lock_guard lock(mutex);
                held += f.counted;
                results[i] = std::move(f);
                ready.notify_all();
            }
        });
    }
    const auto finish = [&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        room.notify_all();
        walker.join();
        for (std::thread& worker : workers)
            worker.join();
        given_.clear();
        // What the walk passed by (links, folders met again) is told first,
        // as it was found before any file was read.
        summary_.skipped.insert(summary_.skipped.begin(), std::make_move_iterator(w.skipped.begin()),
                                std::make_move_iterator(w.skipped.end()));
    };
    try {
        for (std::size_t i = 0;; ++i) {
            const Job* job;
            {
                std::unique_lock lock(mutex);
                found.wait(lock, [&] { return i < jobs.size() || walked; });
                if (i >= jobs.size())
                    break;
                job = &jobs[i];
            }
            if (onFile)
                onFile(job->where);
            Findings f;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return results[i].has_value(); });
                f = std::move(*results[i]);
                results[i].reset();
                handed = i + 1;
                held -= f.counted;
            }
            room.notify_all();
            handOn(f);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (walkError)
        std::rethrow_exception(walkError);
}

void Harvest::handOn(Findings& findings)
{
    if (findings.read && !findings.laterPart)
        ++summary_.files;
    summary_.items += findings.items;
    for (auto& skip : findings.skipped)
        if (!findings.laterPart || summary_.skipped.empty() || summary_.skipped.back() != skip)  // once a file
            summary_.skipped.push_back(std::move(skip));
    for (const Findings::Address& found : findings.addresses) {
        const std::string_view address = std::string_view(findings.bytes).substr(found.at, found.size);
        const std::string_view key = std::string_view(findings.bytes).substr(found.at + found.size, found.keySize);
        const std::string& where = findings.wheres[found.where];
        if (!seen_.insert(key))
            continue;
        if (!cp_.isDoubleByte()) {
            found_(address, where);
            ++summary_.addresses;
            continue;
        }
        std::optional<std::string> bytes = text::encodedExactly(address, cp_);
        if (!bytes) {
            // The code page cannot write it: the domain in ASCII form, if the
            // local part is ASCII.
            const std::size_t at = address.rfind('@');
            const std::string_view local = std::string_view(address).substr(0, at);
            const std::optional<std::string> domain = text::asciiDomain(std::string_view(address).substr(at + 1));
            if (!domain || !text::isAscii(local))
                continue;
            bytes = std::string(local) + "@" + *domain;
        }
        found_(*bytes, where);
        ++summary_.addresses;
    }
}

}  // namespace verdalix::harvest
