// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line model of a pane. A pane holds one text T; its lines are the
// pieces of T between CR LF pairs, the piece after the last CR LF counting
// only when it is not empty. Lines are kept as spans into one byte buffer, so
// count, read, append and blank cost O(1) or O(line), and the sweep and
// replacing the whole text are one pass over the bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "big_array.h"
#include "code_page.h"
#include "line_breaks.h"

namespace verdalix::text {

inline constexpr std::string_view kLineBreak = "\r\n";

// Calls visit(line) for each line of a pane that holds the text t exactly:
// the pieces between CR LF pairs, the piece after the last pair only when
// it is not empty. Nothing is copied.
template <class Visit> void forEachLineOf(std::string_view t, Visit&& visit)
{
    std::size_t start = 0;
    CrLfPairs pairs(t);
    for (std::size_t brk = pairs.next(); brk != std::string_view::npos; brk = pairs.next()) {
        visit(t.substr(start, brk - start));
        start = brk + 2;
    }
    if (start < t.size())
        visit(t.substr(start));
}

// Lines are spans into the pane's own buffer or into a base text that
// panes may share: a base text never changes, so a line of one pane can be
// a line of another without a copy of its bytes. A pane fresh from a text
// whose only line breaks are CR LF pairs is kept as that text alone
// ("flat"), its lines found as they are read in order; any other use first
// indexes its lines (spans into the text, the bytes stay where they are).
class Pane {
public:
    Pane() = default;
    // A pane holding T exactly (T's CR LF pairs are its line breaks).
    explicit Pane(std::string_view wholeText);
    // The same without a copy: the pane reads T where it stands, so T must
    // stay as it is for as long as the pane, or a pane it gave lines to,
    // lives.
    static Pane borrow(std::string_view wholeText);

    std::size_t count() const { return flat_ ? flatCount_ - goneCount_ : lines_.size(); }
    // Line i without its break; the empty text for i outside the pane.
    std::string_view read(long long i) const;
    void insert(long long i, std::string_view t);
    void append(std::string_view t) { insert(static_cast<long long>(count()), t); }
    void remove(long long i);
    void clear();
    // A pane as it starts holds one empty line, and what is appended goes
    // after it: such a pane is cleared first, to be appended to.
    void clearIfOnlyAnEmptyLine()
    {
        if (count() == 1 && read(0).empty())
            clear();
    }
    // Becomes what clearing this pane and appending every line of `from`
    // would make it, and empties `from`: the lines change hands, their
    // bytes are not copied.
    void takeLinesOf(Pane& from);
    // Lets the pane keep lines that it is given from `other`'s base text by
    // reference instead of copying them. A pane that holds lines already
    // keeps them beside its own text, one other text at most.
    void shareBaseOf(const Pane& other);
    // The same for lines given from `text`, which must stay as it is while
    // this pane, or a pane it gives lines to, lives.
    void borrowBase(std::string_view text);
    // Line i becomes empty; every other line stays where it was.
    void blank(long long i);
    // Removes every empty line; the other lines keep their bytes and order.
    void sweep();
    // Calls visit(line) for each line, in order, that holds the byte b, and
    // blanks the line where visit says so. On a pane fresh from a text the
    // lines without b cost no step of their own.
    void forEachLineHolding(char b, const std::function<bool(std::string_view)>& visit);

    std::string wholeText() const;
    std::size_t wholeTextSize() const;
    // Hands the whole text to sink in pieces of about chunkSize bytes, in
    // order, without building it in one piece. A piece ends after a line
    // break, or holds one long line whole.
    void forEachChunk(const std::function<void(std::string_view)>& sink, std::size_t chunkSize = 1 << 20) const;
    // Hands the whole text to sink in pieces that are read where they stand,
    // never copied: parts of the pane's base text or own bytes, or its line
    // break; pieces next to each other in memory go as one.
    void forEachSpan(const std::function<void(std::string_view)>& sink) const;
    // Makes room for lines more lines holding bytes more bytes.
    void reserve(std::size_t lines, std::size_t bytes);
    // u with every lone CR and lone LF turned into CR LF becomes T; the byte
    // after a lead byte of cp is copied as it is.
    void replaceWholeText(std::string_view u, CodePage cp);
    // The same with u's own memory: the lines are made in place, without a
    // copy of the text.
    void adoptWholeText(BigArray<char>&& u, CodePage cp);
    // t becomes T exactly, as Pane(t) would make it; where its every CR and
    // LF stand in CR LF pairs, in t's own memory, without a copy.
    void adoptExactText(BigArray<char>&& t);

    bool lastLineTerminated() const { return count() == 0 || terminated_; }
    // The pane's whole text as it stands, when the pane is still flat.
    std::optional<std::string_view> flatText() const
    {
        return flat_ && !hasHoles() ? std::optional<std::string_view>(base_) : std::nullopt;
    }

    // Lets go of the lines and keeps the bytes they were read from: views
    // of them handed out stay valid, the pane is empty. For a pane whose
    // text has been taken elsewhere piece by piece, to hold no more than
    // those pieces need.
    void releaseLines();

    // Grows with every call that may change the text, so a holder can tell
    // whether a pane needs writing back.
    unsigned long long editCount() const { return edits_; }

private:
    struct Span {
        std::size_t offset;  // with kInBase set: an offset into base_
        std::size_t size;
    };
    static constexpr std::size_t kInBase = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);
    static constexpr std::size_t kInLent = kInBase >> 1;  // an offset into lent_
    // With kInBase or kInLent: a CR LF pair follows the line in its text
    // (seen when the line was stored, so writing the text out needs no look).
    static constexpr std::size_t kBreakAfter = kInBase >> 2;
    static std::size_t offsetOf(const Span& s) { return s.offset & ~(kInBase | kInLent | kBreakAfter); }
    static bool isOwn(const Span& s) { return !(s.offset & (kInBase | kInLent)); }

    Span store(std::string_view bytes);
    std::string_view view(const Span& s) const;
    std::string_view baseText() const { return base_; }
    // The end of the line that starts at `from` in the flat text: its CR LF
    // pair, or the end of the text.
    std::size_t flatLineEnd(std::size_t from) const;
    void insertPieces(std::size_t i, std::string_view t);
    void forEachFlatRun(const std::function<void(std::string_view)>& sink, std::size_t chunkSize) const;
    void compactIfWasteful();
    // Turns a flat pane into spans over its text.
    void index() const;
    // A flat pane keeps the lines that were blanked, and later swept away,
    // as bits beside its text: an extraction over a large pane needs no
    // spans for the lines that stay.
    bool hasHoles() const { return blankCount_ != 0 || goneCount_ != 0; }
    static bool bit(const BigArray<std::uint64_t>& bits, std::size_t j) { return (bits[j / 64] >> (j % 64)) & 1; }
    static void setBit(BigArray<std::uint64_t>& bits, std::size_t j) { bits[j / 64] |= std::uint64_t(1) << (j % 64); }
    bool blankFlat(std::size_t i);
    void blankFlatLine(std::size_t j, std::size_t start, std::size_t size);
    // Line [start, start + size) of the text counts as blanked: its bytes
    // leave the text, and it is a hole.
    void countBlanked(std::size_t start, std::size_t size);
    void noteHole(std::size_t start, std::size_t size);
    void forgetHoles() const;
    // Sets the bits of the holes known only by where they start.
    void settleHoleBits() const;
    void sweepFlat();
    void adoptCompacting(BigArray<char>&& u, CodePage cp);
    // Keeps u as T, flat, when its every CR and LF stand in CR LF pairs
    // (and takes it); false, leaving u, otherwise.
    bool adoptFlat(BigArray<char>& u);

    std::string_view base_;  // shared, never changed
    std::shared_ptr<const void> baseOwner_;  // keeps base_ alive, unless it is borrowed
    std::string_view lent_;  // another pane's base text, which lines given from it stay in
    std::shared_ptr<const void> lentOwner_;
    BigArray<char> buf_;  // the pane's own line bytes, no breaks
    mutable BigArray<Span> lines_;
    mutable bool flat_ = false;  // the lines are base_ itself, not indexed yet
    std::size_t flatCount_ = 0;
    // Where reading a flat pane in order has got to: the line, the text's
    // line it is, and that line's offset; and the line read last.
    mutable std::size_t nextLine_ = 0;
    mutable std::size_t nextOrig_ = 0;
    mutable std::size_t nextOffset_ = 0;
    mutable std::size_t lastRead_ = SIZE_MAX, lastReadOffset_ = 0, lastReadStart_ = 0, lastReadSize_ = 0;
    mutable BigArray<std::uint64_t> blank_;  // flat: the text's lines made empty
    mutable BigArray<std::uint64_t> gone_;  // flat: the text's lines swept away
    mutable std::size_t blankCount_ = 0;
    mutable std::size_t goneCount_ = 0;
    // flat: the blanked or swept lines, in order, while they were made in
    // order (the runs between them need no walk over the lines nor a look
    // at the text); holesKnown_ false once they were not.
    struct Hole {
        std::uint32_t start;  // where the line starts in the text
        std::uint32_t size;  // its bytes there, without the break
    };
    mutable BigArray<Hole> holes_;
    mutable bool holesKnown_ = true;
    mutable bool holeBitsPending_ = false;  // the holes' bits are not set yet
    std::size_t flatSize_ = 0;  // flat: the whole text's size
    bool baseHasEmptyLines_ = true;  // false only when base_ is known to have no empty line
    bool terminated_ = true;  // whether the last line is followed by a break
    mutable std::size_t liveBytes_ = 0;  // bytes of all lines
    std::size_t ownLiveBytes_ = 0;  // bytes of the lines in buf_
    unsigned long long edits_ = 0;
};

}  // namespace verdalix::text
