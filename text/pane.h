#pragma once
// The line model of a pane. A pane holds one text T; its lines are the
// pieces of T between CR LF pairs, the piece after the last CR LF counting
// only when it is not empty. Lines are kept as spans into one byte buffer, so
// count, read, append and blank cost O(1) or O(line), and the sweep and
// replacing the whole text are one pass over the bytes.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "big_array.h"
#include "code_page.h"

namespace verdalix::text {

inline constexpr std::string_view kLineBreak = "\r\n";

// Calls visit(line) for each line of a pane that holds the text t exactly:
// the pieces between CR LF pairs, the piece after the last pair only when
// it is not empty. Nothing is copied.
template <class Visit>
void forEachLineOf(std::string_view t, Visit&& visit)
{
    std::size_t start = 0;
    while (start < t.size()) {
        const std::size_t brk = t.find(kLineBreak, start);
        if (brk == std::string_view::npos) {
            visit(t.substr(start));
            return;
        }
        visit(t.substr(start, brk - start));
        start = brk + 2;
    }
}

class Pane {
public:
    Pane() = default;
    // A pane holding T exactly (T's CR LF pairs are its line breaks).
    explicit Pane(std::string_view wholeText);

    std::size_t count() const { return lines_.size(); }
    // Line i without its break; the empty text for i outside the pane.
    std::string_view read(long long i) const;
    void insert(long long i, std::string_view t);
    void append(std::string_view t) { insert(static_cast<long long>(count()), t); }
    void remove(long long i);
    void clear();
    // Becomes what clearing this pane and appending every line of `from`
    // would make it, and empties `from`: the lines change hands, their
    // bytes are not copied.
    void takeLinesOf(Pane& from);
    // Line i becomes empty; every other line stays where it was.
    void blank(long long i);
    // Removes every empty line; the other lines keep their bytes and order.
    void sweep();

    std::string wholeText() const;
    std::size_t wholeTextSize() const;
    // Hands the whole text to sink in pieces of about chunkSize bytes, in
    // order, without building it in one piece.
    void forEachChunk(const std::function<void(std::string_view)>& sink, std::size_t chunkSize = 1 << 20) const;
    // Makes room for lines more lines holding bytes more bytes.
    void reserve(std::size_t lines, std::size_t bytes);
    // u with every lone CR and lone LF turned into CR LF becomes T; the byte
    // after a lead byte of cp is copied as it is.
    void replaceWholeText(std::string_view u, CodePage cp);
    // The same with u's own memory: the lines are made in place, without a
    // copy of the text.
    void adoptWholeText(BigArray<char>&& u, CodePage cp);

    bool lastLineTerminated() const { return lines_.empty() || terminated_; }

    // Grows with every call that may change the text, so a holder can tell
    // whether a pane needs writing back.
    unsigned long long editCount() const { return edits_; }

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
    };

    Span store(std::string_view bytes);
    void insertPieces(std::size_t i, std::string_view t);
    void compactIfWasteful();

    std::string_view bytes() const { return {buf_.data(), buf_.size()}; }

    BigArray<char> buf_;       // line bytes only, no breaks
    BigArray<Span> lines_;
    bool terminated_ = true;   // whether the last line is followed by a break
    std::size_t liveBytes_ = 0;
    unsigned long long edits_ = 0;
};

}  // namespace verdalix::text
