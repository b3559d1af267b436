// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_encodings.h"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <memory>
#include <uchardet/uchardet.h>

#include "text/primitives.h"
#include "text/unicode_text.h"

namespace verdalix::harvest {

namespace {

// UTF-16 without a mark: mostly-ASCII text has a zero in every other byte.
std::optional<std::string> utf16ByZeros(std::string_view bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096) & ~std::size_t(1);
    if (n < 8)
        return std::nullopt;
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        evenZeros += bytes[i] == 0;
        oddZeros += bytes[i + 1] == 0;
    }
    const std::size_t pairs = n / 2;
    if (oddZeros * 10 >= pairs * 6 && evenZeros * 10 < pairs)
        return "UTF-16LE";
    if (evenZeros * 10 >= pairs * 6 && oddZeros * 10 < pairs)
        return "UTF-16BE";
    return std::nullopt;
}

// UTF-16 without a mark, mostly of characters beyond ASCII (Chinese,
// Japanese, Korean): in one of the two byte orders nearly every pair is a
// character of those scripts, or ASCII text.
std::optional<std::string> utf16ByCharacters(std::string_view bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 4096) & ~std::size_t(1);
    if (n < 16)
        return std::nullopt;
    const auto likely = [](unsigned high, unsigned low) {
        if (high == 0)
            return low == '\t' || low == '\n' || low == '\r' || (low >= 0x20 && low < 0x7F);
        return (high >= 0x30 && high <= 0x31) || (high >= 0x4E && high <= 0x9F) ||  // kana, CJK
            (high >= 0xAC && high <= 0xD7) || high == 0xFF;  // Hangul, full-width forms
    };
    for (const bool little : {true, false}) {
        std::size_t fit = 0, wide = 0;
        for (std::size_t i = 0; i < n; i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            const unsigned high = little ? second : first, low = little ? first : second;
            fit += likely(high, low);
            wide += high != 0;
        }
        const std::size_t pairs = n / 2;
        if (fit * 100 >= pairs * 98 && wide * 5 >= pairs)
            return little ? "UTF-16LE" : "UTF-16BE";
    }
    return std::nullopt;
}

std::optional<std::string> detected(std::string_view bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                            &uchardet_delete);
    if (uchardet_handle_data(detector.get(), bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 20)) != 0)
        return std::nullopt;
    uchardet_data_end(detector.get());
    const std::string charset = uchardet_get_charset(detector.get());
    if (charset.empty() || charset == "ASCII")
        return std::nullopt;
    return charset;
}

}  // namespace

bool isUtf8(std::string_view bytes)
{
    return invalidUtf8Share(bytes) == 0.0;
}

double invalidUtf8Share(std::string_view bytes)
{
    std::size_t valid = 0, invalid = 0;
    for (std::size_t i = 0; i < bytes.size();) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, as most text is.
        if (i + 16 <= bytes.size() &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const text::Utf8Char c = text::utf8At(bytes, i);
        if (c.code == text::kNoCharacter)
            ++invalid;
        else
            ++valid;
        i += c.length;
    }
    return invalid == 0 ? 0.0 : static_cast<double>(invalid) / static_cast<double>(valid + invalid);
}

namespace {

// Encodings of two-byte characters whose second byte may be an ASCII one
// (Big5, GBK, Shift_JIS, UHC and their kin): "@" (0x40) among them.
bool hasAsciiTrailBytes(const std::string& encoding)
{
    std::string name;
    for (char c : encoding)
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* kin : {"BIG5", "BIG-5", "GBK", "GB18030", "CP936", "SHIFT", "SJIS", "CP932", "31J", "MS932",
                            "CP949", "UHC", "JOHAB", "CP950", "HKSCS"})
        if (name.find(kin) != std::string::npos)
            return true;
    return false;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string toUtf8(std::string_view bytes, const std::string& encoding)
{
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    const bool asciiTrails = hasAsciiTrailBytes(encoding);
    while (inLeft > 0) {
        char* o = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        done = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A sequence that is no character of the encoding, or a character
        // cut at the end, stands as one U+FFFD: never passed over, which
        // would join the text on either side, and never split, which would
        // leave a second byte such as 0x40 to be read as "@".
        const auto lead = static_cast<unsigned char>(*in);
        std::size_t length = 1;
        if (asciiTrails && inLeft >= 2 && lead >= 0x81 && lead <= 0xFE) {
            const auto trail = static_cast<unsigned char>(in[1]);
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE))
                length = 2;
        }
        in += length;
        inLeft -= length;
        if (out.size() - done < kReplacement.size())
            out.resize(out.size() * 2 + kReplacement.size());
        out.replace(done, kReplacement.size(), kReplacement);
        done += kReplacement.size();
    }
    iconv_close(cd);
    out.resize(done);
    return out;
}

namespace {

DecodedText asIs(std::string_view utf8)
{
    return DecodedText {{}, utf8, "UTF-8"};
}

DecodedText converted(std::string_view bytes, const std::string& encoding)
{
    return DecodedText {toUtf8(bytes, encoding), {}, encoding};
}

// Each line of the bytes, its LF included.
template <class Visit> void forEachLine(std::string_view bytes, Visit&& visit)
{
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        if (!visit(start, bytes.substr(start, end - start)))
            return;
        start = end;
    }
}

// A line of UTF-8 beyond ASCII (a line of ASCII is any encoding's too).
bool isUtf8BeyondAscii(std::string_view line)
{
    return !text::isAscii(line) && isUtf8(line);
}

// The lines that hold bytes beyond ASCII and are no UTF-8, up to a MiB.
std::string linesNotUtf8(std::string_view bytes)
{
    std::string lines;
    forEachLine(bytes, [&](std::size_t, std::string_view line) {
        if (!text::isAscii(line) && !isUtf8(line))
            lines.append(line);
        return lines.size() < (std::size_t(1) << 20);
    });
    return lines;
}

// A text in a legacy encoding that may hold lines of UTF-8 too (a file
// pieced together from others): each line that is UTF-8 beyond ASCII stays
// as it is, the runs of other lines are converted from the encoding.
DecodedText convertedByLines(std::string_view bytes, const std::string& encoding)
{
    DecodedText text {{}, {}, encoding};
    std::size_t run = std::string_view::npos;  // where the run to convert begins
    const auto flush = [&](std::size_t end) {
        if (run != std::string_view::npos)
            text.converted += toUtf8(bytes.substr(run, end - run), encoding);
        run = std::string_view::npos;
    };
    forEachLine(bytes, [&](std::size_t start, std::string_view line) {
        if (isUtf8BeyondAscii(line)) {
            flush(start);
            text.converted.append(line);
        } else if (run == std::string_view::npos) {
            run = start;
        }
        return true;
    });
    flush(bytes.size());
    return text;
}

}  // namespace

std::optional<DecodedText> decodeText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return asIs(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return converted(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF"))
        return converted(bytes.substr(2), "UTF-16BE");
    if (const std::optional<std::string> utf16 = utf16ByZeros(bytes))
        return converted(bytes, *utf16);
    if (!isUtf8(bytes.substr(0, 4096))) {
        if (const std::optional<std::string> utf16 = utf16ByCharacters(bytes))
            return converted(bytes, *utf16);
    }
    if (bytes.find('\0') != std::string_view::npos)
        return std::nullopt;  // no text but UTF-16 holds zero bytes
    // UTF-8, or UTF-8 with a few stray bytes (a file pieced together from
    // others), which stand in no address.
    if (invalidUtf8Share(bytes) < 0.05)
        return asIs(bytes);
    // The encoding is told by the lines that are not UTF-8: in a file that
    // mixes the two, the UTF-8 ones would mislead the detector.
    std::optional<std::string> charset = detected(linesNotUtf8(bytes));
    if (!charset || *charset == "UTF-8")
        charset = detected(bytes);
    if (charset)
        return convertedByLines(bytes, *charset);
    return std::nullopt;
}

}  // namespace verdalix::harvest
