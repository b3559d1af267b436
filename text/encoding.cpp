#include "encoding.h"

#include <iconv.h>

#include <cerrno>

namespace verdalix::text {

namespace {

std::string convert(std::string_view in, const char* from, const char* to, std::string_view replacement,
                    std::size_t skipOnError)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or incomplete sequence: replace one unit and go on.
            out.append(replacement);
            std::size_t skip = std::min(skipOnError, srcLeft);
            if (skipOnError > 1) {  // skip one whole UTF-8 character
                skip = 1;
                while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                    ++skip;
            }
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string fromUtf8(std::string_view utf8, CodePage cp)
{
    if (!cp.isDoubleByte())
        return std::string(utf8);
    return convert(utf8, "UTF-8", cp.iconvName(), "?", 4);
}

std::string toUtf8(std::string_view bytes, CodePage cp)
{
    if (!cp.isDoubleByte())
        return std::string(bytes);
    return convert(bytes, cp.iconvName(), "UTF-8", "\xef\xbf\xbd", 1);
}

}  // namespace verdalix::text
