// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "harvest_errors.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/domain_names.h"
#include "text/encoding.h"
#include "text/guarded_files.h"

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

// The whole of a regular file; Skip for anything else or what cannot be
// read. A file that shrinks while being read is read as far as it goes.
std::string readRegularFile(const std::string& path)
{
    Descriptor d{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.fd < 0)
        throw Skip(std::strerror(errno));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0)
        throw Skip(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw Skip("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kLargestFile)
        throw Skip("larger than 4 GiB");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(d.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Skip(std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

std::string HarvestSummary::line() const
{
    return "harvest: files=" + std::to_string(files) + " addresses=" + std::to_string(addresses) +
           " skipped=" + std::to_string(skipped.size());
}

Harvest::Harvest(text::CodePage cp, Found found, Limits limits)
    : cp_(cp), found_(std::move(found)),
      reader_([this](std::string_view utf8, const std::string& where) { textFound(utf8, where); },
              [this](const std::string& where, const std::string& why) { skip(where, why); }, limits)
{
}

void Harvest::skip(const std::string& where, const std::string& why)
{
    summary_.skipped.emplace_back(where, why);
}

void Harvest::addPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
        skip(path, ec.message());
        return;
    }
    if (std::filesystem::is_directory(status))
        folder(path);
    else
        file(path);
}

void Harvest::addBytes(std::string_view bytes, const std::string& where)
{
    if (onFile)
        onFile(where);
    try {
        reader_.readFile(bytes, where);
        ++summary_.files;
    } catch (const Skip& why) {
        skip(where, why.what());
    }
}

void Harvest::file(const std::filesystem::path& path)
{
    const std::string name = path.string();
    if (text::isGuardedFile(name)) {
        skip(name, "the mail list's own file");
        return;
    }
    std::string bytes;
    try {
        bytes = readRegularFile(name);
    } catch (const Skip& why) {
        skip(name, why.what());
        return;
    }
    addBytes(bytes, name);
}

void Harvest::folder(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        skip(path.string(), std::strerror(errno));
        return;
    }
    if (!folders_.emplace(st.st_dev, st.st_ino).second)
        return;  // reached before, through a link
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        skip(path.string(), ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const std::filesystem::path& entry : entries)
        addPath(entry.string());
}

void Harvest::textFound(std::string_view utf8, const std::string& where)
{
    text::forEachAddressInUtf8Text(utf8, [&](std::string_view address) {
        if (!seen_.insert(text::mailboxKey(address, text::CodePage::utf8())).second)
            return;
        if (!cp_.isDoubleByte()) {
            found_(address, where);
            ++summary_.addresses;
            return;
        }
        std::string bytes = text::encodeFromUtf8(address, cp_);
        if (text::decodeToUtf8(bytes, cp_) != address) {
            // The code page cannot write it: the domain in ASCII form, if the
            // local part is ASCII.
            const std::size_t at = address.rfind('@');
            const std::string_view local = address.substr(0, at);
            const std::optional<std::string> domain = text::asciiDomain(address.substr(at + 1));
            const bool asciiLocal =
                std::all_of(local.begin(), local.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (!domain || !asciiLocal)
                return;
            bytes = std::string(local) + "@" + *domain;
        }
        found_(bytes, where);
        ++summary_.addresses;
    });
}

}  // namespace verdalix::harvest
