// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoding.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

#include "unicode_text.h"

namespace verdalix::text {

namespace {

// Converts text between a code page and UTF-8 so that undecodable bytes survive the round trip.
// Decoding turns each such byte into a private-use character; encoding looks for those characters,
// writes their bytes raw and converts the text between them. UTF-8 needs no converter and is
// checked sequence by sequence, while code page 936 goes through iconv. The exact variant runs
// both directions and compares.
constexpr unsigned kEscapeBase = 0xF700;  // U+F780..U+F7FF stand for bytes 0x80..0xFF

void appendEscape(std::string& out, unsigned char byte)
{
    const unsigned cp = kEscapeBase + byte;
    // Three-byte UTF-8: byte 0x80 gives U+F780, written EF 9E 80, and 0xFF gives U+F7FF, written
    // EF 9F BF.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    const Utf8Char c = utf8At(s, i);
    return c.code == kNoCharacter ? 0 : c.length;
}

// The escaped byte a private-use sequence at s[i] stands for, or -1.
int escapedByteAt(std::string_view s, std::size_t i)
{
    if (i + 3 > s.size() || static_cast<unsigned char>(s[i]) != 0xEF)
        return -1;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 != 0x9E && b1 != 0x9F) || (b2 & 0xC0) != 0x80)
        return -1;
    const unsigned cp = 0xF000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF ? static_cast<int>(cp - kEscapeBase) : -1;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts as much of in as it can; returns the bytes consumed.
    std::size_t convert(std::string_view in, std::string& out)
    {
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[8192];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            const std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, sizeof buf - room);
            // A full buffer (E2BIG) only means another turn; an invalid or cut-off sequence stops
            // here, with src at its first byte.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                break;
        }
        // Puts the descriptor back in its initial state, since the caller goes on past the stop
        // with the same one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return in.size() - left;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string decodeToUtf8(std::string_view bytes, CodePage cp)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    if (!cp.isDoubleByte()) {
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t len = utf8SequenceAt(bytes, i);
            // A genuine U+F780..U+F7FF in the input is escaped byte by byte too: EF 9E 80 becomes
            // three escapes and encodes back to those three bytes, not to a single 0x80.
            if (len == 0 || escapedByteAt(bytes, i) >= 0) {
                appendEscape(out, static_cast<unsigned char>(bytes[i]));
                ++i;
            } else {
                out.append(bytes.substr(i, len));
                i += len;
            }
        }
        return out;
    }
    Iconv conv("UTF-8", cp.iconvName());
    if (!conv.ok())
        return std::string(bytes);
    for (std::size_t i = 0; i < bytes.size();) {
        // Escaping one byte per stop keeps the loop moving and lets conversion resume at the very
        // next byte.
        i += conv.convert(bytes.substr(i), out);
        if (i < bytes.size())
            appendEscape(out, static_cast<unsigned char>(bytes[i++]));  // no character of the code page
    }
    return out;
}

std::string encodeFromUtf8(std::string_view utf8, CodePage cp)
{
    std::string out;
    out.reserve(utf8.size());
    std::optional<Iconv> conv;
    if (cp.isDoubleByte())
        conv.emplace(cp.iconvName(), "UTF-8");
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        std::string_view run = utf8.substr(runStart, end - runStart);
        if (!conv) {
            out.append(run);
            return;
        }
        while (!run.empty()) {
            const std::size_t done = conv->convert(run, out);
            run.remove_prefix(done);
            if (!run.empty()) {  // a character the code page lacks
                out += '?';
                // One "?" stands for the whole character, so a three-byte one does not give three;
                // a malformed byte is skipped singly.
                const std::size_t len = utf8SequenceAt(run, 0);
                run.remove_prefix(len ? len : 1);
            }
        }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const int escaped = escapedByteAt(utf8, i);
        if (escaped >= 0) {
            // The pending text must go out before the raw byte to keep the order.
            flush(i);
            out += static_cast<char>(escaped);
            i += 3;
            runStart = i;
        } else {
            ++i;
        }
    }
    flush(utf8.size());
    return out;
}

std::optional<std::string> encodedExactly(std::string_view utf8, CodePage cp)
{
    std::string bytes = encodeFromUtf8(utf8, cp);
    // A replaced character comes back as "?" and differs from the input, while a "?" already in
    // the text compares equal.
    if (decodeToUtf8(bytes, cp) != utf8)
        return std::nullopt;
    return bytes;
}

}  // namespace verdalix::text
