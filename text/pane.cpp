// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "line_breaks.h"

namespace verdalix::text {

namespace {

// Splits t at its CR LF pairs: "a\r\nb" gives "a", "b"; "a\r\n" gives
// "a", ""; "" gives "".
template <class F> void forEachPiece(std::string_view t, F&& f)
{
    forEachLineOf(t, f);
    if (t.empty() || (t.size() >= 2 && t.substr(t.size() - 2) == kLineBreak))
        f(t.substr(t.size()));
}

}  // namespace

Pane::Pane(std::string_view whole)
{
    buf_.reserve(whole.size());
    forEachLineOf(whole, [&](std::string_view line) { lines_.push_back(store(line)); });
    terminated_ = whole.empty() || (whole.size() >= 2 && whole.substr(whole.size() - 2) == kLineBreak);
}

Pane Pane::borrow(std::string_view whole)
{
    Pane pane;
    pane.base_ = whole;
    pane.flat_ = true;
    pane.terminated_ = whole.empty() || (whole.size() >= 2 && whole.substr(whole.size() - 2) == kLineBreak);
    const CrLfCount lines = countCrLfPairsAndEmptyLines(whole);
    pane.flatCount_ = lines.pairs + (pane.terminated_ ? 0 : 1);
    pane.baseHasEmptyLines_ = lines.mayHaveEmptyLine;
    pane.flatSize_ = whole.size();
    return pane;
}

std::size_t Pane::flatLineEnd(std::size_t from) const
{
    const std::size_t end = findCrLf(base_, from);
    return end == std::string_view::npos ? base_.size() : end;
}

std::string_view Pane::view(const Span& s) const
{
    if (s.offset & kInBase)
        return baseText().substr(offsetOf(s), s.size);
    if (s.offset & kInLent)
        return lent_.substr(offsetOf(s), s.size);
    return std::string_view(buf_.data(), buf_.size()).substr(s.offset, s.size);
}

namespace {

// Whether a CR LF pair follows the bytes [at, at + size) of text.
bool breakAfter(std::string_view text, std::size_t at, std::size_t size)
{
    const std::size_t end = at + size;
    return end + 2 <= text.size() && text[end] == '\r' && text[end + 1] == '\n';
}

}  // namespace

Pane::Span Pane::store(std::string_view bytes)
{
    const std::string_view base = baseText();
    if (!bytes.empty() && bytes.data() >= base.data() && bytes.data() + bytes.size() <= base.data() + base.size()) {
        // Bytes of the base text stay where they are.
        liveBytes_ += bytes.size();
        const auto at = static_cast<std::size_t>(bytes.data() - base.data());
        return Span {at | kInBase | (breakAfter(base, at, bytes.size()) ? kBreakAfter : 0), bytes.size()};
    }
    if (!bytes.empty() && bytes.data() >= lent_.data() && bytes.data() + bytes.size() <= lent_.data() + lent_.size()) {
        liveBytes_ += bytes.size();
        const auto at = static_cast<std::size_t>(bytes.data() - lent_.data());
        return Span {at | kInLent | (breakAfter(lent_, at, bytes.size()) ? kBreakAfter : 0), bytes.size()};
    }
    const char* own = buf_.data();
    if (!bytes.empty() && own && bytes.data() >= own && bytes.data() < own + buf_.size()) {
        // The bytes are this pane's own: appending may move the buffer.
        const std::string copy(bytes);
        return store(copy);
    }
    Span span {buf_.size(), bytes.size()};
    buf_.append(bytes.data(), bytes.size());
    liveBytes_ += bytes.size();
    ownLiveBytes_ += bytes.size();
    return span;
}

void Pane::index() const
{
    if (!flat_)
        return;
    settleHoleBits();
    const std::string_view text = baseText();
    lines_.clear();
    lines_.reserve(flatCount_ - goneCount_);
    liveBytes_ = 0;
    std::size_t j = 0;
    forEachLineOf(text, [&](std::string_view line) {
        if (goneCount_ == 0 || !bit(gone_, j)) {
            const bool empty = blankCount_ != 0 && bit(blank_, j);
            const auto at = static_cast<std::size_t>(line.data() - text.data());
            // Every line but an unterminated last one has its break after it.
            const bool followed = !empty && at + line.size() < text.size();
            lines_.push_back(Span {at | kInBase | (followed ? kBreakAfter : 0), empty ? 0 : line.size()});
            liveBytes_ += empty ? 0 : line.size();
        }
        ++j;
    });
    flat_ = false;
    forgetHoles();
}

void Pane::forgetHoles() const
{
    blank_ = BigArray<std::uint64_t>();
    gone_ = BigArray<std::uint64_t>();
    blankCount_ = goneCount_ = 0;
    holes_ = BigArray<Hole>();
    holesKnown_ = true;
    holeBitsPending_ = false;
}

std::string_view Pane::read(long long i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= count())
        return {};
    const auto at = static_cast<std::size_t>(i);
    if (flat_)
        settleHoleBits();
    if (flat_ && at == 0)
        nextLine_ = nextOrig_ = nextOffset_ = 0;  // another pass from the top
    if (flat_ && at == nextLine_) {
        for (; goneCount_ != 0 && bit(gone_, nextOrig_); ++nextOrig_)
            nextOffset_ = flatLineEnd(nextOffset_) + 2;
        const std::size_t end = flatLineEnd(nextOffset_);
        const bool empty = blankCount_ != 0 && bit(blank_, nextOrig_);
        const std::string_view line = empty ? std::string_view() : base_.substr(nextOffset_, end - nextOffset_);
        lastRead_ = at;
        lastReadOffset_ = nextOrig_;
        lastReadStart_ = nextOffset_;
        lastReadSize_ = line.size();
        ++nextLine_;
        ++nextOrig_;
        nextOffset_ = end + 2;
        return line;
    }
    index();
    return view(lines_[at]);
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
    index();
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
    index();
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return;
    const auto at = static_cast<std::size_t>(i);
    liveBytes_ -= lines_[at].size;
    if (isOwn(lines_[at]))
        ownLiveBytes_ -= lines_[at].size;
    const bool wasLast = at + 1 == lines_.size();
    lines_.erase(at);
    // Deleting an unterminated last line keeps the break in front of it.
    if (wasLast)
        terminated_ = true;
}

void Pane::clear()
{
    releaseLines();
    base_ = {};
    baseOwner_.reset();
    baseHasEmptyLines_ = true;
    lent_ = {};
    lentOwner_.reset();
    buf_.clear();
}

void Pane::releaseLines()
{
    ++edits_;
    lines_ = BigArray<Span>();
    flat_ = false;
    flatCount_ = nextLine_ = nextOrig_ = nextOffset_ = flatSize_ = 0;
    lastRead_ = SIZE_MAX;
    forgetHoles();
    terminated_ = true;
    liveBytes_ = ownLiveBytes_ = 0;
}

void Pane::takeLinesOf(Pane& from)
{
    if (&from == this)
        return;
    if (!from.terminated_ || from.hasHoles())
        from.index();  // its last line gains a break; its holes become spans
    const unsigned long long edits = edits_ + 1;
    const unsigned long long fromEdits = from.edits_ + 1;
    forgetHoles();  // this pane's own, which the lines taken have none of
    base_ = from.base_;
    baseOwner_ = std::move(from.baseOwner_);
    lent_ = from.lent_;
    lentOwner_ = std::move(from.lentOwner_);
    buf_ = std::move(from.buf_);
    lines_ = std::move(from.lines_);
    flat_ = from.flat_;
    flatCount_ = from.flatCount_;
    flatSize_ = from.flatSize_;
    baseHasEmptyLines_ = from.baseHasEmptyLines_;
    nextLine_ = nextOrig_ = nextOffset_ = 0;
    lastRead_ = SIZE_MAX;
    liveBytes_ = from.liveBytes_;
    ownLiveBytes_ = from.ownLiveBytes_;
    terminated_ = true;  // as after appending the lines one by one
    edits_ = edits;
    from.buf_ = BigArray<char>();
    from.lines_ = BigArray<Span>();
    from.clear();
    from.edits_ = fromEdits;
}

void Pane::shareBaseOf(const Pane& other)
{
    if (&other == this)
        return;
    if (count() == 0) {
        clear();
        base_ = other.base_;
        baseOwner_ = other.baseOwner_;
    } else if (lent_.empty()) {
        lent_ = other.base_;
        lentOwner_ = other.baseOwner_;
    }
}

void Pane::borrowBase(std::string_view text)
{
    if (count() == 0) {
        clear();
        base_ = text;
        baseOwner_.reset();
    }
}

// Blanks line i of a flat pane when it is the line just read and nothing
// was swept yet; false when the pane must be indexed for it instead.
bool Pane::blankFlat(std::size_t i)
{
    if (!flat_ || goneCount_ != 0 || i != lastRead_ || i >= count())
        return false;
    blankFlatLine(lastReadOffset_, lastReadStart_, lastReadSize_);  // the text's line, as read
    lastReadSize_ = 0;
    return true;
}

void Pane::blankFlatLine(std::size_t j, std::size_t start, std::size_t size)
{
    settleHoleBits();
    if (blank_.empty()) {
        blank_.resize((flatCount_ + 63) / 64);
        std::fill(blank_.data(), blank_.data() + blank_.size(), 0);
    }
    if (!bit(blank_, j)) {
        setBit(blank_, j);
        countBlanked(start, size);
    }
}

void Pane::countBlanked(std::size_t start, std::size_t size)
{
    ++blankCount_;
    flatSize_ -= size;
    noteHole(start, size);
    if (!terminated_ && start + size == base_.size()) {
        terminated_ = true;  // an empty last line is followed by a break
        flatSize_ += 2;
    }
}

void Pane::noteHole(std::size_t start, std::size_t size)
{
    if (!holesKnown_)
        return;
    if (base_.size() > UINT32_MAX || (!holes_.empty() && start <= holes_.back().start)) {
        holesKnown_ = false;
        holes_ = BigArray<Hole>();
        return;
    }
    holes_.push_back(Hole {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size)});
}

void Pane::forEachLineHolding(char b, const std::function<bool(std::string_view)>& visit)
{
    if (!flat_ || hasHoles() || b == '\r' || b == '\n') {
        const std::size_t n = count();
        for (std::size_t i = 0; i < n; ++i) {
            const auto index = static_cast<long long>(i);
            const std::string_view s = read(index);
            if (!s.empty() && std::memchr(s.data(), b, s.size()) && visit(s))
                blank(index);
        }
        return;
    }
    if (holesKnown_ && holes_.empty() && base_.size() <= UINT32_MAX) {
        // The lines blanked are kept as where they start; their numbers are
        // counted only when something asks for them.
        text::forEachLineHolding(base_, b, [&](std::string_view s) {
            if (!visit(s))
                return;
            ++edits_;
            countBlanked(static_cast<std::size_t>(s.data() - base_.data()), s.size());
            holeBitsPending_ = true;
        });
        return;
    }
    // The lines between those holding b are only counted.
    std::size_t line = 0, next = 0;  // a line's number, and where it starts
    text::forEachLineHolding(base_, b, [&](std::string_view s) {
        const auto start = static_cast<std::size_t>(s.data() - base_.data());
        line += countCrLfPairs(base_.substr(next, start - next));
        if (visit(s)) {
            ++edits_;
            blankFlatLine(line, start, s.size());
        }
        next = start + s.size() + 2;
        ++line;
    });
}

void Pane::settleHoleBits() const
{
    if (!holeBitsPending_)
        return;
    holeBitsPending_ = false;
    BigArray<std::uint64_t>& bits = goneCount_ != 0 ? gone_ : blank_;
    bits.resize((flatCount_ + 63) / 64);
    std::fill(bits.data(), bits.data() + bits.size(), 0);
    std::size_t line = 0, counted = 0;  // the pairs before `counted` make `line` lines
    for (const auto& [start, size] : holes_) {
        line += countCrLfPairs(base_.substr(counted, start - counted));
        counted = start;
        setBit(bits, line);
    }
}

// Sweeps a flat pane: its empty lines, blanked or empty from the start, go.
// Only the text's empty lines are looked for; the lines that stay cost no
// step of their own.
void Pane::sweepFlat()
{
    // Holes known only by where they start stay so: the swept lines' bits
    // are counted out when asked for.
    const bool pending = holeBitsPending_;
    if (pending) {
        gone_ = BigArray<std::uint64_t>();
    } else if (gone_.empty()) {
        gone_.resize((flatCount_ + 63) / 64);
        std::fill(gone_.data(), gone_.data() + gone_.size(), 0);
    }
    if (base_.size() > UINT32_MAX)
        holesKnown_ = false;
    BigArray<Hole> empty;
    forEachEmptyLine(baseHasEmptyLines_ ? base_ : std::string_view(), [&](std::size_t j, std::size_t start) {
        if (!pending)
            setBit(gone_, j);
        if (holesKnown_)
            empty.push_back(Hole {static_cast<std::uint32_t>(start), 0});
    });
    if (!holesKnown_) {
        holes_ = BigArray<Hole>();
    } else if (!empty.empty()) {
        // A blanked line that was empty already is one hole.
        BigArray<Hole> holes;
        holes.reserve(holes_.size() + empty.size());
        std::set_union(holes_.begin(), holes_.end(), empty.begin(), empty.end(), std::back_inserter(holes),
                       [](const Hole& a, const Hole& b) { return a.start < b.start; });
        holes_.swap(holes);
    }
    if (pending) {
        goneCount_ = holes_.size();
    } else {
        goneCount_ = 0;
        for (std::size_t w = 0; w < gone_.size(); ++w) {
            if (blankCount_ != 0)
                gone_[w] |= blank_[w];
            goneCount_ += static_cast<std::size_t>(__builtin_popcountll(gone_[w]));
        }
    }
    blank_ = BigArray<std::uint64_t>();
    blankCount_ = 0;
    const std::size_t present = flatCount_ - goneCount_;
    if (present == 0)
        terminated_ = true;
    // Every line that goes is empty by now: only its break leaves the text.
    flatSize_ = present == 0 ? 0 : flatSize_ - 2 * goneCount_;
    nextLine_ = nextOrig_ = nextOffset_ = 0;
    lastRead_ = SIZE_MAX;
}

void Pane::blank(long long i)
{
    ++edits_;
    if (i >= 0 && blankFlat(static_cast<std::size_t>(i)))
        return;
    index();
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return;
    Span& s = lines_[static_cast<std::size_t>(i)];
    liveBytes_ -= s.size;
    if (isOwn(s))
        ownLiveBytes_ -= s.size;
    s.size = 0;
    s.offset &= ~kBreakAfter;
    if (static_cast<std::size_t>(i) + 1 == lines_.size())
        terminated_ = true;
}

void Pane::sweep()
{
    ++edits_;
    if (flat_ && goneCount_ == 0) {
        sweepFlat();
        return;
    }
    index();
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
    if (buf_.size() < 4096 || buf_.size() < 2 * ownLiveBytes_)
        return;
    BigArray<char> packed;
    packed.reserve(ownLiveBytes_);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        Span& s = lines_[k];
        if (!isOwn(s))
            continue;
        const std::size_t at = packed.size();
        packed.append(buf_.data() + s.offset, s.size);
        s.offset = at;
    }
    buf_.swap(packed);
}

std::size_t Pane::wholeTextSize() const
{
    if (flat_)
        return flatSize_;
    if (lines_.empty())
        return 0;
    return liveBytes_ + 2 * lines_.size() - (terminated_ ? 0 : 2);
}

void Pane::reserve(std::size_t lines, std::size_t bytes)
{
    index();
    lines_.reserve(lines_.size() + lines);
    buf_.reserve(buf_.size() + bytes);
}

// The flat pane's text as runs of its base text, each at most about
// chunkSize bytes: lines that stay as they are go out where they stand, a
// blank line as its break.
void Pane::forEachFlatRun(const std::function<void(std::string_view)>& sink, std::size_t chunkSize) const
{
    // Bytes [a, b) of the text, whole lines, in pieces of as few lines as
    // reach chunkSize bytes.
    const auto piecesOf = [&](std::size_t a, std::size_t b) {
        while (b - a > chunkSize) {
            const std::size_t q = a + chunkSize - 1;  // the piece ends with the line holding q
            const std::size_t brk = findCrLf(base_, q == a ? a : q - 1);
            const std::size_t end = brk == std::string_view::npos ? b : std::min(b, brk + 2);
            sink(base_.substr(a, end - a));
            a = end;
        }
        if (b > a)
            sink(base_.substr(a, b - a));
    };
    if (!hasHoles()) {
        piecesOf(0, base_.size());
        return;
    }
    // The lines between the blanked and the swept ones go out as the runs
    // of the text they are.
    const bool textTerminated =
        base_.empty() || base_.substr(base_.size() - std::min<std::size_t>(2, base_.size())) == kLineBreak;
    // Where a hole's line ends, after its break if one follows.
    const auto endOf = [&](const Hole& hole) {
        const std::size_t end = std::size_t(hole.start) + hole.size;
        return end < base_.size() ? end + 2 : end;
    };
    // Blanked lines (before a sweep) or swept ones (after it), never both.
    if (holesKnown_ && !holes_.empty() && holes_.size() == blankCount_ + goneCount_ &&
        (blankCount_ == 0 || goneCount_ == 0) &&
        terminated_ == (textTerminated || endOf(holes_.back()) == base_.size())) {
        // Where each is known: no walk over the lines between.
        std::size_t from = 0;
        for (const Hole& hole : holes_) {
            piecesOf(from, hole.start);
            from = endOf(hole);
            if (goneCount_ == 0)
                sink(kLineBreak);  // a blanked line stays, empty
        }
        piecesOf(from, base_.size());
        return;
    }
    // Otherwise found from one hole to the next.
    settleHoleBits();
    const auto gone = [&](std::size_t j) { return goneCount_ != 0 && bit(gone_, j); };
    std::size_t lastPresent = flatCount_;  // the last line that stays, if any
    for (std::size_t j = flatCount_; j-- > 0;) {
        if (!gone(j)) {
            lastPresent = j;
            break;
        }
    }
    CrLfPairs pairs(base_);
    std::size_t line = 0, start = 0;  // a line and where it starts
    const auto startOf = [&](std::size_t j) {  // j at or after line
        for (; line < j; ++line) {
            const std::size_t p = pairs.next();
            start = p == std::string_view::npos ? base_.size() : p + 2;
        }
        return start;
    };
    // Lines [from, to), none of them blanked or swept.
    const auto run = [&](std::size_t from, std::size_t to) {
        const std::size_t a = startOf(from);
        std::size_t b = startOf(to);
        const bool holdsLast = to - 1 == lastPresent;
        const bool breakInText = to < flatCount_ || textTerminated;
        if (holdsLast && !terminated_ && breakInText)
            b -= 2;
        piecesOf(a, b);
        if (holdsLast && terminated_ && !breakInText)
            sink(kLineBreak);
    };
    std::size_t from = 0;  // the first line of the run not handed out yet
    for (std::size_t w = 0; w < (flatCount_ + 63) / 64; ++w) {
        std::uint64_t holes = (goneCount_ != 0 ? gone_[w] : 0) | (blankCount_ != 0 ? blank_[w] : 0);
        for (; holes != 0; holes &= holes - 1) {
            const std::size_t j = w * 64 + static_cast<std::size_t>(__builtin_ctzll(holes));
            if (j > from)
                run(from, j);
            if (!gone(j) && (j != lastPresent || terminated_))
                sink(kLineBreak);  // a blanked line that stays
            from = j + 1;
        }
    }
    if (from < flatCount_)
        run(from, flatCount_);
}

void Pane::forEachSpan(const std::function<void(std::string_view)>& sink) const
{
    if (flat_) {
        forEachFlatRun(sink, SIZE_MAX);
        return;
    }
    // Pieces that follow each other in memory go out as one.
    std::string_view run;
    auto put = [&](std::string_view piece) {
        if (piece.empty())
            return;
        if (!run.empty() && run.data() + run.size() == piece.data()) {
            run = std::string_view(run.data(), run.size() + piece.size());
            return;
        }
        if (!run.empty())
            sink(run);
        run = piece;
    };
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const Span& s = lines_[k];
        const bool withBreak = k + 1 < lines_.size() || terminated_;
        if (withBreak && (s.offset & kBreakAfter)) {
            // The line with the break after it in its text.
            const std::string_view text = (s.offset & kInBase) ? baseText() : lent_;
            put(text.substr(offsetOf(s), s.size + 2));
            continue;
        }
        put(view(s));
        if (withBreak)
            put(kLineBreak);
    }
    if (!run.empty())
        sink(run);
}

void Pane::forEachChunk(const std::function<void(std::string_view)>& sink, std::size_t chunkSize) const
{
    if (flat_) {
        forEachFlatRun(sink, chunkSize);
        return;
    }
    std::string chunk;
    // No more than the text needs: a small pane costs no large block.
    chunk.reserve(std::min(chunkSize, wholeTextSize()) + 2);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const std::string_view line = view(lines_[k]);
        if (line.size() >= chunkSize) {
            // A long line goes out as it stands, without a copy.
            if (!chunk.empty())
                sink(chunk);
            chunk.clear();
            sink(line);
        } else {
            chunk.append(line);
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
    t.reserve(wholeTextSize());
    forEachChunk([&](std::string_view piece) { t.append(piece); });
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
    clear();
    // A text whose every CR and LF stand in CR LF pairs is kept as it is.
    if (!cp.isDoubleByte() && adoptFlat(u))
        return;
    adoptCompacting(std::move(u), cp);
}

void Pane::adoptExactText(BigArray<char>&& t)
{
    clear();
    if (!adoptFlat(t))
        *this = Pane(std::string_view(t.data(), t.size()));
}

bool Pane::adoptFlat(BigArray<char>& u)
{
    const char* b = u.data();
    const std::size_t n = u.size();
    const std::optional<std::size_t> pairs = crLfPairsOnly(std::string_view(b, n));
    if (!pairs)
        return false;
    terminated_ = n == 0 || (n >= 2 && b[n - 2] == '\r' && b[n - 1] == '\n');
    flatCount_ = *pairs + (terminated_ ? 0 : 1);
    auto owner = std::make_shared<const BigArray<char>>(std::move(u));
    base_ = std::string_view(owner->data(), owner->size());
    baseOwner_ = std::move(owner);
    flat_ = true;
    flatSize_ = n;
    return true;
}

void Pane::adoptCompacting(BigArray<char>&& u, CodePage cp)
{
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
        lines_.push_back(Span {w, size});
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
    liveBytes_ = ownLiveBytes_ = w;
}

}  // namespace verdalix::text
