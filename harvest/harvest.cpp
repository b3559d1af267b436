// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "harvest_errors.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/domain_names.h"
#include "text/encoding.h"
#include "text/guarded_files.h"
#include "text/primitives.h"

namespace verdalix::harvest {

namespace {

constexpr std::uint64_t kLargestFile = std::uint64_t(4) << 30;

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A regular file open for reading; Skip for anything else or what cannot
// be read. A file that shrinks while being read is read as far as it goes,
// one that grows as far as it was long when opened.
class RegularFile {
public:
    explicit RegularFile(const std::string& path) : d_ {-1}
    {
        // Only a regular file is opened: opening a device, a FIFO or a
        // terminal can wait, or act on the device.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0)
            throw Skip(std::strerror(errno));
        if (!S_ISREG(named.st_mode))
            throw Skip("not a regular file");
        d_.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (d_.fd < 0)
            throw Skip(std::strerror(errno));
        struct stat st {};
        if (::fstat(d_.fd, &st) != 0)
            throw Skip(std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw Skip("not a regular file");  // replaced since
        if (static_cast<std::uint64_t>(st.st_size) > kLargestFile)
            throw Skip("larger than 4 GiB");
        size_ = left_ = static_cast<std::size_t>(st.st_size);
    }
    std::size_t size() const { return size_; }
    void seek(std::uint64_t offset)
    {
        if (::lseek(d_.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
            throw Skip(std::strerror(errno));
        left_ = offset < size_ ? size_ - static_cast<std::size_t>(offset) : 0;
    }

    // Up to n bytes into `to`; fewer only at the end.
    std::size_t read(char* to, std::size_t n)
    {
        std::size_t done = 0;
        while (done < n && left_ > 0) {
            const ssize_t got = ::read(d_.fd, to + done, std::min(n - done, left_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Skip(std::strerror(errno));
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
            left_ -= static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    Descriptor d_;
    std::size_t size_ = 0;
    std::size_t left_ = 0;  // of size_, not read yet
};

// Plain text larger than this is read in pieces of it, each ending at a
// line's end, through one buffer: no copy of the whole file in memory.
constexpr std::size_t kPiece = std::size_t(4) << 20;
// Plain text larger than this is read by several threads, each taking the
// lines that begin in its own part of the file.
constexpr std::uint64_t kPart = std::uint64_t(16) << 20;

// Reads the lines of a plain text file that begin in [from, to), piece by
// piece: the last one runs to its end, past `to`. A line longer than the
// buffer is cut after a blank, which no address holds.
void readLines(RegularFile& file, std::uint64_t from, std::uint64_t to, const std::string& path, ContentReader& reader)
{
    std::unique_ptr<char[]> buffer(new char[2 * kPiece]);
    std::uint64_t at = from;  // where in the file buffer[0] stands
    std::size_t held = 0;
    if (from > 0) {
        // The line under `from` began in the part before.
        file.seek(from - 1);
        for (at = from - 1;; at += held) {
            held = file.read(buffer.get(), kPiece);
            if (held == 0)
                return;
            const void* end = std::memchr(buffer.get(), '\n', held);
            if (end != nullptr) {
                const std::size_t skip = static_cast<const char*>(end) - buffer.get() + 1;
                std::memmove(buffer.get(), buffer.get() + skip, held - skip);
                held -= skip;
                at += skip;
                break;
            }
        }
    }
    if (at >= to)
        return;  // no line begins in the part
    // The part ends at the first line end at or after to - 1.
    while (true) {
        held += file.read(buffer.get() + held, 2 * kPiece - held);
        if (held == 0)
            return;
        const std::string_view piece(buffer.get(), held);
        const bool atEnd = held < 2 * kPiece;  // of the file
        if (at + held >= to) {
            const std::size_t last = piece.find('\n', to - 1 > at ? static_cast<std::size_t>(to - 1 - at) : 0);
            if (last != std::string_view::npos) {
                reader.text(piece.substr(0, last + 1), path);
                return;
            }
        }
        std::size_t cut = piece.rfind('\n');
        if (cut == std::string_view::npos)
            cut = piece.find_last_of(" \t");
        const std::size_t take = cut == std::string_view::npos || atEnd ? held : cut + 1;
        reader.text(piece.substr(0, take), path);
        if (atEnd)
            return;
        std::memmove(buffer.get(), buffer.get() + take, held - take);
        held -= take;
        at += take;
    }
}

// A file's bytes, whole (in memory no one cleared first: reading fills it),
// or plain UTF-8 text line by line.
void readFile(const std::string& path, ContentReader& reader)
{
    RegularFile file(path);
    const std::size_t size = file.size();
    if (size <= kPiece) {
        std::unique_ptr<char[]> bytes(new char[size + 1]);
        reader.readFile(std::string_view(bytes.get(), file.read(bytes.get(), size)), path);
        return;
    }
    std::unique_ptr<char[]> head(new char[kPiece]);
    const std::size_t held = file.read(head.get(), kPiece);
    if (ContentReader::isPlainUtf8Text(std::string_view(head.get(), held))) {
        head.reset();
        file.seek(0);
        readLines(file, 0, std::numeric_limits<std::uint64_t>::max(), path, reader);
        return;
    }
    std::unique_ptr<char[]> bytes(new char[size + 1]);
    std::memcpy(bytes.get(), head.get(), held);
    head.reset();
    const std::size_t whole = held + file.read(bytes.get() + held, size - held);
    reader.readFile(std::string_view(bytes.get(), whole), path);
}

// The parts of a large plain text file, for threads to read side by side;
// one part for anything else (and for what cannot be read: reading it says
// why).
std::vector<std::uint64_t> partsOf(const std::string& path)
{
    std::vector<std::uint64_t> starts {0};
    try {
        RegularFile file(path);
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
    return "harvest: files=" + std::to_string(files) + " addresses=" + std::to_string(addresses) +
        " skipped=" + std::to_string(skipped.size());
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
};

Harvest::Harvest(text::CodePage cp, Found found, Limits limits) : cp_(cp), found_(std::move(found)), limits_(limits) {}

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
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::weakly_canonical(path, ec);
    addUnder(path, ec ? std::filesystem::path() : root);
}

void Harvest::addUnder(const std::string& path, const std::filesystem::path& root)
{
    std::error_code ec;
    // Inside a folder given, a link is followed only within it, and no
    // folder is read twice (a link loop), and the system's trees are not
    // entered: each says so.
    if (!root.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (!ec && (!isWithin(target, root) || (isSystemTree(target) && !isSystemTree(root)))) {
            summary_.skipped.emplace_back(path, "a link out of the folder given, to " + target.string());
            return;
        }
    }
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status)) {
        folder(path, root);
        return;
    }
    // What cannot be read says so when read.
    const std::vector<std::uint64_t> starts = partsOf(path);
    if (starts.size() == 1) {
        jobs_.push_back(Job {path, std::nullopt, std::nullopt});
        return;
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t to = i + 1 < starts.size() ? starts[i + 1] : std::numeric_limits<std::uint64_t>::max();
        jobs_.push_back(Job {path, std::nullopt, Job::Lines {starts[i], to}});
    }
}

void Harvest::addBytes(std::string bytes, const std::string& where)
{
    jobs_.push_back(Job {where, std::move(bytes), std::nullopt});
}

void Harvest::folder(const std::filesystem::path& path, const std::filesystem::path& root)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        jobs_.push_back(Job {path.string(), std::nullopt, std::nullopt});
        return;
    }
    if (!folders_.emplace(st.st_dev, st.st_ino).second) {
        summary_.skipped.emplace_back(path.string(), "a folder read already (reached again through a link)");
        return;
    }
    std::error_code canonicalError;
    if (!root.empty() && !isSystemTree(root) && isSystemTree(std::filesystem::weakly_canonical(path, canonicalError))) {
        summary_.skipped.emplace_back(path.string(), "a tree of the system's, not of documents");
        return;
    }
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        summary_.skipped.emplace_back(path.string(), ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const std::filesystem::path& entry : entries)
        addUnder(entry.string(), root);
}

Harvest::Findings Harvest::read(const Job& job, const Limits& limits) const
{
    Findings findings;
    findings.laterPart = job.lines && job.lines->from > 0;
    ContentReader reader(
        [&](std::string_view utf8, const std::string& where) {
            if (findings.wheres.empty() || findings.wheres.back() != where)
                findings.wheres.push_back(where);
            const std::size_t at = findings.wheres.size() - 1;
            text::forEachAddressInUtf8Text(utf8, [&](std::string_view address) {
                if (!text::withinAddressLengths(address))
                    return;  // no address a person could write to
                const std::string key = text::mailboxKey(address, text::CodePage::utf8());
                findings.addresses.push_back({findings.bytes.size(), address.size(), key.size(), at});
                findings.bytes.append(address).append(key);
            });
        },
        [&](const std::string& where, const std::string& why) { findings.skipped.emplace_back(where, why); }, limits);
    try {
        if (job.bytes) {
            reader.readFile(*job.bytes, job.where);
        } else {
            std::error_code ec;
            if (!std::filesystem::exists(job.where, ec))
                throw Skip(ec ? ec.message() : std::strerror(ENOENT));
            if (text::isGuardedFile(job.where))
                throw Skip("the mail list's own file");
            if (job.lines) {
                RegularFile file(job.where);
                readLines(file, job.lines->from, job.lines->to, job.where, reader);
            } else {
                readFile(job.where, reader);
            }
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
    const std::size_t n = jobs_.size();
    std::vector<std::optional<Findings>> results(n);
    std::mutex mutex;
    std::condition_variable ready, room;
    std::size_t next = 0, handed = 0;
    bool stop = false;
    const unsigned count = std::max(1u, threads ? threads : std::thread::hardware_concurrency());
    // Workers run at most this far ahead of what has been handed on, so
    // the findings held stay few.
    const std::size_t ahead = 4 * std::size_t(count);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count && t < n; ++t) {
        workers.emplace_back([&] {
            while (true) {
                std::size_t i;
                {
                    std::unique_lock lock(mutex);
                    room.wait(lock, [&] { return stop || next >= n || next < handed + ahead; });
                    if (stop || next >= n)
                        return;
                    i = next++;
                }
                Findings f = read(jobs_[i], limits_);
                std::lock_guard lock(mutex);
                results[i] = std::move(f);
                ready.notify_all();
            }
        });
    }
    const auto finishWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        room.notify_all();
        for (std::thread& w : workers)
            w.join();
    };
    try {
        for (std::size_t i = 0; i < n; ++i) {
            if (onFile)
                onFile(jobs_[i].where);
            Findings f;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return results[i].has_value(); });
                f = std::move(*results[i]);
                results[i].reset();
                handed = i + 1;
            }
            room.notify_all();
            handOn(f);
        }
    } catch (...) {
        finishWorkers();
        jobs_.clear();
        throw;
    }
    finishWorkers();
    jobs_.clear();
}

void Harvest::handOn(Findings& findings)
{
    if (findings.read && !findings.laterPart)
        ++summary_.files;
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
        std::string bytes = text::encodeFromUtf8(address, cp_);
        if (text::decodeToUtf8(bytes, cp_) != address) {
            // The code page cannot write it: the domain in ASCII form, if the
            // local part is ASCII.
            const std::size_t at = address.rfind('@');
            const std::string_view local = std::string_view(address).substr(0, at);
            const std::optional<std::string> domain = text::asciiDomain(std::string_view(address).substr(at + 1));
            if (!domain || !text::isAscii(local))
                continue;
            bytes = std::string(local) + "@" + *domain;
        }
        found_(bytes, where);
        ++summary_.addresses;
    }
}

}  // namespace verdalix::harvest
