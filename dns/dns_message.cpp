// SPDX-License-Identifier: GPL-3.0-or-later
#include "dns_message.h"

#include <algorithm>
#include <array>

#include "public_address.h"

namespace verdalix::dns {

namespace {

constexpr std::uint16_t kSoa = 6, kA = 1, kAaaa = 28;

class Reader {
public:
    explicit Reader(std::string_view m) : m_(m) {}

    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }

    std::uint32_t number(int bytes)
    {
        std::uint32_t v = 0;
        if (at_ + static_cast<std::size_t>(bytes) > m_.size()) {
            ok_ = false;
            return 0;
        }
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<unsigned char>(m_[at_++]);
        return v;
    }
    void skip(std::size_t n)
    {
        if (at_ + n > m_.size())
            ok_ = false;
        else
            at_ += n;
    }
    // A name: labels, ending in the root or in a pointer elsewhere (not
    // followed: only its length here matters).
    void skipName()
    {
        for (int labels = 0; ok_ && labels < 128; ++labels) {
            const std::uint32_t length = number(1);
            if (!ok_ || length == 0)
                return;
            if ((length & 0xC0) == 0xC0) {
                skip(1);
                return;
            }
            if ((length & 0xC0) != 0) {
                ok_ = false;
                return;
            }
            skip(length);
        }
        ok_ = false;
    }

    // A name at the reading place, its pointers followed; the place moves
    // past it. Empty and not ok when broken.
    std::string name()
    {
        std::string out;
        std::size_t at = at_;
        bool jumped = false;
        for (int hops = 0; hops < 64; ++hops) {
            if (at >= m_.size())
                break;
            const auto length = static_cast<unsigned char>(m_[at]);
            if ((length & 0xC0) == 0xC0) {
                if (at + 1 >= m_.size())
                    break;
                if (!jumped)
                    at_ = at + 2;
                jumped = true;
                at = static_cast<std::size_t>((length & 0x3F) << 8 | static_cast<unsigned char>(m_[at + 1]));
                continue;
            }
            if ((length & 0xC0) != 0 || at + 1 + length > m_.size())
                break;
            if (length == 0) {
                if (!jumped)
                    at_ = at + 1;
                return out;
            }
            if (!out.empty())
                out += '.';
            for (std::size_t i = 0; i < length; ++i) {
                const char c = m_[at + 1 + i];
                out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
            if (out.size() > 255)
                break;
            at += 1 + length;
        }
        ok_ = false;
        return {};
    }
    std::string_view bytes(std::size_t n)
    {
        if (at_ + n > m_.size()) {
            ok_ = false;
            return {};
        }
        at_ += n;
        return m_.substr(at_ - n, n);
    }

private:
    std::string_view m_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<std::uint32_t> smallestTtl(std::string_view message)
{
    Reader r(message);
    r.skip(4);
    const std::uint32_t questions = r.number(2);
    const std::uint32_t answers = r.number(2);
    const std::uint32_t authorities = r.number(2);
    r.skip(2);
    for (std::uint32_t i = 0; r.ok() && i < questions; ++i) {
        r.skipName();
        r.skip(4);
    }
    std::optional<std::uint32_t> smallest;
    for (std::uint32_t i = 0; r.ok() && i < answers + authorities; ++i) {
        r.skipName();
        const std::uint32_t type = r.number(2);
        r.skip(2);
        std::uint32_t ttl = r.number(4);
        const std::uint32_t length = r.number(2);
        const std::size_t dataEnd = r.at() + length;
        if (!r.ok())
            break;
        if (type == kSoa && length >= 20) {
            // The SOA's minimum is its last field.
            r.skip(length - 4);
            ttl = std::min(ttl, r.number(4));
        } else {
            r.skip(length);
        }
        if (!r.ok() || r.at() != dataEnd)
            return std::nullopt;
        // A TTL with its top bit set counts as zero (RFC 2181).
        if (ttl > 0x7FFFFFFFu)
            ttl = 0;
        smallest = std::min(smallest.value_or(ttl), ttl);
    }
    if (!r.ok())
        return std::nullopt;
    return smallest;
}

Glue publicGlue(std::string_view message)
{
    Glue glue;
    Reader r(message);
    r.skip(4);
    const std::uint32_t questions = r.number(2);
    const std::uint32_t answers = r.number(2);
    const std::uint32_t authorities = r.number(2);
    const std::uint32_t additional = r.number(2);
    for (std::uint32_t i = 0; r.ok() && i < questions; ++i) {
        r.skipName();
        r.skip(4);
    }
    const std::uint32_t records = answers + authorities + additional;
    for (std::uint32_t i = 0; r.ok() && i < records; ++i) {
        const bool isAdditional = i >= answers + authorities;
        std::string owner = isAdditional ? r.name() : std::string();
        if (!isAdditional)
            r.skipName();
        const std::uint32_t type = r.number(2);
        r.skip(2);
        std::uint32_t ttl = r.number(4);
        const std::uint32_t length = r.number(2);
        const std::string_view data = r.bytes(length);
        if (!r.ok())
            return {};
        bool isPublic = false;
        if (isAdditional && type == kA && length == 4) {
            std::array<std::uint8_t, 4> a {};
            for (std::size_t k = 0; k < 4; ++k)
                a[k] = static_cast<std::uint8_t>(data[k]);
            isPublic = isPublicAddress(a);
        } else if (isAdditional && type == kAaaa && length == 16) {
            std::array<std::uint8_t, 16> a {};
            for (std::size_t k = 0; k < 16; ++k)
                a[k] = static_cast<std::uint8_t>(data[k]);
            isPublic = isPublicAddress(a);
        }
        if (!isPublic)
            continue;
        if (ttl > 0x7FFFFFFFu)
            ttl = 0;
        glue.ttl = std::min(glue.ttl.value_or(ttl), ttl);
        glue.publicHosts.push_back(std::move(owner));
    }
    return glue;
}

}  // namespace verdalix::dns
