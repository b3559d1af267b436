// SPDX-License-Identifier: GPL-3.0-or-later
#include "answer_ttl.h"

#include <algorithm>

namespace verdalix::dns {

namespace {

constexpr std::uint16_t kSoa = 6;

// Cursor over a DNS message. A read that would pass the end clears ok_, which nothing sets again,
// so a caller can make several reads and test once.
class Reader {
public:
    explicit Reader(std::string_view m) : m_(m) {}

    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }

    // Big-endian, so bytes 01 2C give 300. Failure also returns 0, which only ok() tells apart
    // from a real zero. At most 4 bytes fit the result.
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
        // 128 rounds cover the 127 labels and root that a 255-byte name can hold.
        for (int labels = 0; ok_ && labels < 128; ++labels) {
            const std::uint32_t length = number(1);
            if (!ok_ || length == 0)
                return;
            // A pointer takes two bytes, this one and the next, and ends the name.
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

private:
    std::string_view m_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

// Walks the answer and authority records; additional ones are never read. Empty when the message
// is malformed or has no such records.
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
        // An SOA with TTL 3600 and minimum 300 counts as 300. The length test also keeps length -
        // 4 from wrapping.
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
    // A message cut short gives no result, even if earlier records had TTLs.
    if (!r.ok())
        return std::nullopt;
    return smallest;
}

}  // namespace verdalix::dns
