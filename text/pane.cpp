#include "pane.h"

#include <cstring>

namespace verdalix::text {

namespace {

// Splits t at its CR LF pairs: "a\r\nb" gives "a", "b"; "" gives "".
template <class F>
void forEachPiece(std::string_view t, F&& f)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t brk = t.find(kLineBreak, start);
        if (brk == std::string_view::npos) {
            f(t.substr(start));
            return;
        }
        f(t.substr(start, brk - start));
        start = brk + 2;
    }
}

}  // namespace

Pane::Pane(std::string_view whole)
{
    buf_.reserve(whole.size());
    std::size_t start = 0;
    while (start < whole.size()) {
        const std::size_t brk = whole.find(kLineBreak, start);
        if (brk == std::string_view::npos) {
            lines_.push_back(store(whole.substr(start)));
            terminated_ = false;
            return;
        }
        lines_.push_back(store(whole.substr(start, brk - start)));
        start = brk + 2;
    }
    terminated_ = true;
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
    ++edits_;
    clear();
    buf_.reserve(u.size());
    const auto* p = reinterpret_cast<const unsigned char*>(u.data());
    const std::size_t n = u.size();
    std::size_t lineStart = 0;  // offset in buf_ of the line being built
    std::size_t i = 0;
    auto endLine = [&] {
        lines_.push_back(Span{lineStart, buf_.size() - lineStart});
        lineStart = buf_.size();
    };
    while (i < n) {
        // Copy the run of ordinary bytes in one piece.
        std::size_t j = i;
        while (j < n && p[j] != '\r' && p[j] != '\n' && !cp.isLeadByte(p[j]))
            ++j;
        buf_.append(u.data() + i, j - i);
        i = j;
        if (i >= n)
            break;
        const unsigned char b = p[i];
        if (cp.isLeadByte(b)) {
            buf_.append(u.data() + i, i + 1 < n ? 2 : 1);
            i += 2;
        } else if (b == '\r') {
            endLine();
            i += (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
        } else {  // a lone LF
            endLine();
            i += 1;
        }
    }
    if (buf_.size() > lineStart) {
        endLine();
        terminated_ = false;
    } else {
        terminated_ = true;
    }
    liveBytes_ = buf_.size();
}

}  // namespace verdalix::text
