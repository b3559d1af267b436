// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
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
    explicit RegularFile(const std::string& path) : d_{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)}
    {
        if (d_.fd < 0)
            throw Skip(std::strerror(errno));
        struct stat st {};
        if (::fstat(d_.fd, &st) != 0)
            throw Skip(std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw Skip("not a regular file");
        if (static_cast<std::uint64_t>(st.st_size) > kLargestFile)
            throw Skip("larger than 4 GiB");
        size_ = left_ = static_cast<std::size_t>(st.st_size);
    }
    std::size_t size() const { return size_; }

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

// Reads a file: plain UTF-8 text piece by piece, anything else whole (in
// memory no one cleared first: reading fills it).
void readFile(const std::string& path, ContentReader& reader)
{
    RegularFile file(path);
    const std::size_t size = file.size();
    if (size <= kPiece) {
        std::unique_ptr<char[]> bytes(new char[size + 1]);
        reader.readFile(std::string_view(bytes.get(), file.read(bytes.get(), size)), path);
        return;
    }
    std::unique_ptr<char[]> buffer(new char[2 * kPiece]);
    std::size_t held = file.read(buffer.get(), kPiece);
    if (!ContentReader::isPlainUtf8Text(std::string_view(buffer.get(), held))) {
        std::unique_ptr<char[]> bytes(new char[size + 1]);
        std::memcpy(bytes.get(), buffer.get(), held);
        buffer.reset();
        held += file.read(bytes.get() + held, size - held);
        reader.readFile(std::string_view(bytes.get(), held), path);
        return;
    }
    while (held > 0) {
        held += file.read(buffer.get() + held, 2 * kPiece - held);
        const std::string_view piece(buffer.get(), held);
        // A piece ends at its last line's end; a line longer than the
        // buffer is cut after a blank, which no address holds.
        std::size_t cut = piece.rfind('\n');
        if (cut == std::string_view::npos)
            cut = piece.find_last_of(" \t");
        const std::size_t take = cut == std::string_view::npos || held < 2 * kPiece ? held : cut + 1;
        reader.text(piece.substr(0, take), path);
        std::memmove(buffer.get(), buffer.get() + take, held - take);
        held -= take;
        if (held == 0)
            held = file.read(buffer.get(), kPiece);
    }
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
    struct Address {
        std::string address, key;
        std::size_t where;  // in wheres
    };
    bool read = false;
    std::vector<Address> addresses;
    std::vector<std::string> wheres;
    std::vector<std::pair<std::string, std::string>> skipped;
};

Harvest::Harvest(text::CodePage cp, Found found, Limits limits) : cp_(cp), found_(std::move(found)), limits_(limits)
{
}

void Harvest::addPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_directory(status))
        jobs_.push_back(Job{path, std::nullopt});  // what cannot be read says so when read
    else
        folder(path);
}

void Harvest::addBytes(std::string bytes, const std::string& where)
{
    jobs_.push_back(Job{where, std::move(bytes)});
}

void Harvest::folder(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        jobs_.push_back(Job{path.string(), std::nullopt});
        return;
    }
    if (!folders_.emplace(st.st_dev, st.st_ino).second)
        return;  // reached before, through a link
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        summary_.skipped.emplace_back(path.string(), ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const std::filesystem::path& entry : entries)
        addPath(entry.string());
}

Harvest::Findings Harvest::read(const Job& job, const Limits& limits) const
{
    Findings findings;
    ContentReader reader(
        [&](std::string_view utf8, const std::string& where) {
            if (findings.wheres.empty() || findings.wheres.back() != where)
                findings.wheres.push_back(where);
            const std::size_t at = findings.wheres.size() - 1;
            text::forEachAddressInUtf8Text(utf8, [&](std::string_view address) {
                findings.addresses.push_back(
                    {std::string(address), text::mailboxKey(address, text::CodePage::utf8()), at});
            });
        },
        [&](const std::string& where, const std::string& why) { findings.skipped.emplace_back(where, why); },
        limits);
    try {
        if (job.bytes) {
            reader.readFile(*job.bytes, job.where);
        } else {
            std::error_code ec;
            if (!std::filesystem::exists(job.where, ec))
                throw Skip(ec ? ec.message() : std::strerror(ENOENT));
            if (text::isGuardedFile(job.where))
                throw Skip("the mail list's own file");
            readFile(job.where, reader);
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
    if (findings.read)
        ++summary_.files;
    summary_.skipped.insert(summary_.skipped.end(), findings.skipped.begin(), findings.skipped.end());
    for (Findings::Address& found : findings.addresses) {
        const std::string& address = found.address;
        const std::string& where = findings.wheres[found.where];
        if (!seen_.insert(found.key))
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
