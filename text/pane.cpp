#include "pane.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace verdalix::text {

namespace {

// Splits t at its CR LF pairs: "a\r\nb" gives "a", "b"; "a\r\n" gives
// "a", ""; "" gives "".
template <class F>
void forEachPiece(std::string_view t, F&& f)
{
    forEachLineOf(t, f);
    if (t.empty() || (t.size() >= 2 && t.substr(t.size() - 2) == kLineBreak))
        f(t.substr(t.size()));
}

// The first CR or LF in [p, end), or end. Lines are short: one pass that
// looks for both bytes at once beats two memchr calls per line.
const char* findBreakByte(const char* p, const char* end)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

}  // namespace

Pane::Pane(std::string_view whole)
{
    buf_.reserve(whole.size());
    forEachLineOf(whole, [&](std::string_view line) { lines_.push_back(store(line)); });
    terminated_ = whole.empty() || (whole.size() >= 2 && whole.substr(whole.size() - 2) == kLineBreak);
}

Pane::Span Pane::store(std::string_view bytes)
{
    const char* base = buf_.data();
    if (!bytes.empty() && base && bytes.data() >= base && bytes.data() < base + buf_.size()) {
        // The bytes are this pane's own: appending may move the buffer.
        const std::string copy(bytes);
        return store(copy);
    }
    Span span{buf_.size(), bytes.size()};
    buf_.append(bytes.data(), bytes.size());
    liveBytes_ += bytes.size();
    return span;
}

std::string_view Pane::read(long long i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return {};
    const Span& s = lines_[static_cast<std::size_t>(i)];
    return bytes().substr(s.offset, s.size);
}

void Pane::insertPieces(std::size_t i, std::string_view t)
{
    std::vector<Span> pieces;
    forEachPiece(t, [&](std::string_view piece) { pieces.push_back(store(piece)); });
    lines_.insert(i, pieces.data(), pieces.size());
}

void Pane::insert(long long i, std::string_view t)
{
    ++edits_;
    const std::size_t n = lines_.size();
    if (i < 0 || static_cast<std::size_t>(i) > n)
        return;
    const auto at = static_cast<std::size_t>(i);
    if (at < n || terminated_ || n == 0) {
        // t and a break go in front of line i, or at the end of a pane whose
        // last line is terminated.
        if (t.find(kLineBreak) == std::string_view::npos) {
            const Span span = store(t);
            if (at == n)
                lines_.push_back(span);
            else
                lines_.insert(at, &span, 1);
        } else {
            insertPieces(at, t);
        }
        if (at == n)
            terminated_ = true;
        return;
    }
    // The last line is unterminated: a break, then t, go at the end.
    std::vector<std::string_view> pieces;
    forEachPiece(t, [&](std::string_view piece) { pieces.push_back(piece); });
    const bool endsWithBreak = pieces.back().empty();
    if (endsWithBreak)
        pieces.pop_back();
    for (std::string_view piece : pieces)
        lines_.push_back(store(piece));
    terminated_ = endsWithBreak;
}

void Pane::remove(long long i)
{
    ++edits_;
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return;
    const auto at = static_cast<std::size_t>(i);
    liveBytes_ -= lines_[at].size;
    const bool wasLast = at + 1 == lines_.size();
    lines_.erase(at);
    // Deleting an unterminated last line keeps the break in front of it.
    if (wasLast)
        terminated_ = true;
}

void Pane::clear()
{
    ++edits_;
    buf_.clear();
    lines_.clear();
    terminated_ = true;
    liveBytes_ = 0;
}

void Pane::takeLinesOf(Pane& from)
{
    const unsigned long long edits = edits_ + 1;
    const unsigned long long fromEdits = from.edits_ + 1;
    buf_ = std::move(from.buf_);
    lines_ = std::move(from.lines_);
    liveBytes_ = from.liveBytes_;
    terminated_ = true;  // as after appending the lines one by one
    edits_ = edits;
    from.buf_ = BigArray<char>();
    from.lines_ = BigArray<Span>();
    from.clear();
    from.edits_ = fromEdits;
}

void Pane::blank(long long i)
{
    ++edits_;
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return;
    Span& s = lines_[static_cast<std::size_t>(i)];
    liveBytes_ -= s.size;
    s.size = 0;
    if (static_cast<std::size_t>(i) + 1 == lines_.size())
        terminated_ = true;
}

void Pane::sweep()
{
    ++edits_;
    std::size_t out = 0;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (lines_[k].size != 0)
            lines_[out++] = lines_[k];
    }
    lines_.resize(out);
    if (lines_.empty())
        terminated_ = true;
    compactIfWasteful();
}

void Pane::compactIfWasteful()
{
    if (buf_.size() < 4096 || buf_.size() < 2 * liveBytes_)
        return;
    BigArray<char> packed;
    packed.reserve(liveBytes_);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        Span& s = lines_[k];
        const std::size_t at = packed.size();
        packed.append(buf_.data() + s.offset, s.size);
        s.offset = at;
    }
    buf_.swap(packed);
}

std::size_t Pane::wholeTextSize() const
{
    if (lines_.empty())
        return 0;
    return liveBytes_ + 2 * lines_.size() - (terminated_ ? 0 : 2);
}

void Pane::reserve(std::size_t lines, std::size_t bytes)
{
    lines_.reserve(lines_.size() + lines);
    buf_.reserve(buf_.size() + bytes);
}

void Pane::forEachChunk(const std::function<void(std::string_view)>& sink, std::size_t chunkSize) const
{
    std::string chunk;
    chunk.reserve(chunkSize + 2);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const Span& s = lines_[k];
        if (s.size >= chunkSize) {
            // A long line goes out as it stands, without a copy.
            if (!chunk.empty())
                sink(chunk);
            chunk.clear();
            sink(bytes().substr(s.offset, s.size));
        } else {
            chunk.append(buf_.data() + s.offset, s.size);
        }
        if (k + 1 < lines_.size() || terminated_)
            chunk.append(kLineBreak);
        if (chunk.size() >= chunkSize) {
            sink(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty())
        sink(chunk);
}

std::string Pane::wholeText() const
{
    std::string t;
    t.resize(wholeTextSize());
    char* out = t.data();
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const Span& s = lines_[k];
        if (s.size != 0)
            std::memcpy(out, buf_.data() + s.offset, s.size);
        out += s.size;
        if (k + 1 < lines_.size() || terminated_) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    return t;
}

void Pane::replaceWholeText(std::string_view u, CodePage cp)
{
    BigArray<char> copy;
    copy.append(u.data(), u.size());
    adoptWholeText(std::move(copy), cp);
}

void Pane::adoptWholeText(BigArray<char>&& u, CodePage cp)
{
    ++edits_;
    lines_.clear();
    buf_.swap(u);
    u = BigArray<char>();
    // Lines are moved down over the breaks before them: the write position
    // never passes the read position.
    char* b = buf_.data();
    const std::size_t n = buf_.size();
    std::size_t r = 0;  // next byte to read
    std::size_t w = 0;  // next byte to write
    auto endLine = [&](std::size_t end) {
        const std::size_t size = end - r;
        if (size != 0 && w != r)
            std::memmove(b + w, b + r, size);
        lines_.push_back(Span{w, size});
        w += size;
    };
    if (!cp.isDoubleByte()) {
        while (r < n) {
            const auto at = static_cast<std::size_t>(findBreakByte(b + r, b + n) - b);
            if (at == n)
                break;  // the last piece, without a break after it
            endLine(at);
            r = at + ((b[at] == '\r' && at + 1 < n && b[at + 1] == '\n') ? 2 : 1);
        }
    } else {
        std::size_t i = r;
        while (i < n) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (cp.isLeadByte(c)) {
                i += 2;  // the byte after a lead byte is kept as it is
            } else if (c == '\r') {
                endLine(i);
                r = i + ((i + 1 < n && b[i + 1] == '\n') ? 2 : 1);
                i = r;
            } else if (c == '\n') {
                endLine(i);
                r = i = i + 1;
            } else {
                ++i;
            }
        }
    }
    terminated_ = r >= n;
    if (!terminated_)
        endLine(n);
    buf_.resize(w);
    liveBytes_ = w;
}

}  // namespace verdalix::text
