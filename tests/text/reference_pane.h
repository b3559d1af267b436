// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A literal transcription of the pane rules on one flat byte string, and of
// the handlers' loops on top of it: slow, obvious, and the yardstick the
// fast line model is measured against.
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"
#include "text/primitives.h"
#include "text/program_texts.h"

namespace verdalix::text::reference {

class ReferencePane {
public:
    explicit ReferencePane(std::string t = {}) : t_(std::move(t)) {}

    const std::string& wholeText() const { return t_; }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (;;) {
            const std::size_t brk = t_.find("\r\n", start);
            if (brk == std::string::npos) {
                if (start < t_.size())
                    out.push_back(t_.substr(start));
                return out;
            }
            out.push_back(t_.substr(start, brk - start));
            start = brk + 2;
        }
    }
    // What lines() holds, found without making it: the literal loops call
    // these for every line, and the fuzzers want thousands of runs a second.
    // Where each line starts is found once after each change (and kept up
    // by an append), so that a loop over the lines reads each once.
    long long count() const { return static_cast<long long>(starts().size()); }
    std::string read(long long i) const
    {
        const std::vector<std::size_t>& at = starts();
        if (i < 0 || i >= static_cast<long long>(at.size()))
            return {};
        const std::size_t start = at[static_cast<std::size_t>(i)];
        const std::size_t brk = t_.find("\r\n", start);
        return t_.substr(start, brk == std::string::npos ? std::string::npos : brk - start);
    }
    bool lastUnterminated() const { return !t_.empty() && !t_.ends_with("\r\n"); }

    void insert(long long i, const std::string& t)
    {
        const long long n = count();
        if (i < 0 || i > n)
            return;
        if (i < n) {
            t_.insert(offsetOf(i), t + "\r\n");
            changed();
        } else if (t_.empty() || !lastUnterminated()) {
            starts_.push_back(t_.size());
            t_ += t + "\r\n";
        } else {
            // Appended to an open last line, an empty line only ends it.
            if (!t.empty())
                starts_.push_back(t_.size() + 2);
            t_ += "\r\n" + t;
        }
        if (t.find("\r\n") != std::string::npos)
            changed();  // more lines than one
    }
    void append(const std::string& t) { insert(count(), t); }
    void remove(long long i)
    {
        const long long n = count();
        if (i < 0 || i >= n)
            return;
        const std::size_t off = offsetOf(i);
        if (i == n - 1 && lastUnterminated())
            t_.erase(off);
        else
            t_.erase(off, read(i).size() + 2);
        changed();
    }
    void clear()
    {
        t_.clear();
        changed();
    }
    // remove(i) then insert(i, ""), done as what they come to: the line's
    // bytes go, its line break stays (one is added to an open last line).
    void blank(long long i) { blank(std::vector<long long> {i}); }
    // blank(i) for each i given (in rising order, each below the count),
    // in one walk over the text: the literal loops blank the line they are
    // on after reading it and read no line twice, so blanking them all at
    // the loop's end comes to the same.
    void blank(const std::vector<long long>& lines)
    {
        if (lines.empty())
            return;
        const std::vector<std::size_t>& at = starts();
        const long long n = count();
        const bool open = lastUnterminated();
        std::string out;
        out.reserve(t_.size() + 2);
        std::size_t from = 0;
        for (const long long i : lines) {
            if (i < 0 || i >= n)
                continue;
            const std::size_t start = at[static_cast<std::size_t>(i)];
            if (start < from)
                continue;  // the same line twice
            const std::size_t brk = t_.find("\r\n", start);
            out.append(t_, from, start - from);
            from = brk == std::string::npos ? t_.size() : brk;
            if (brk == std::string::npos && open)
                out += "\r\n";
        }
        out.append(t_, from, std::string::npos);
        t_ = std::move(out);
        changed();
    }
    // The literal passes, on the lines as a list. In a pass, "for each k
    // below the count at its start, remove line k if it is empty" passes
    // over the line that moves into k after a removal: a pass removes an
    // empty line and keeps the next whatever it is. A pass that removes
    // nothing leaves the next ones nothing to do.
    void sweep()
    {
        std::vector<std::string> ls = lines();
        const bool open = lastUnterminated();
        const auto N = static_cast<long long>(ls.size());
        for (long long pass = 0; pass < N; ++pass) {
            std::vector<std::string> kept;
            kept.reserve(ls.size());
            bool removed = false, passedOver = false;
            for (std::string& line : ls) {
                if (!passedOver && line.empty()) {
                    removed = passedOver = true;
                    continue;
                }
                passedOver = false;
                kept.push_back(std::move(line));
            }
            ls = std::move(kept);
            if (!removed)
                break;
        }
        t_.clear();
        for (std::size_t i = 0; i < ls.size(); ++i)
            t_ += ls[i] + (i + 1 < ls.size() || !open ? "\r\n" : "");
        changed();
    }
    void replaceWholeText(const std::string& u, CodePage cp)
    {
        std::string out;
        for (std::size_t i = 0; i < u.size(); ++i) {
            const auto b = static_cast<unsigned char>(u[i]);
            if (cp.isLeadByte(b)) {
                out += u[i];
                if (i + 1 < u.size())
                    out += u[++i];
            } else if (b == '\r' && i + 1 < u.size() && u[i + 1] == '\n') {
                out += "\r\n";
                ++i;
            } else if (b == '\r' || b == '\n') {
                out += "\r\n";
            } else {
                out += u[i];
            }
        }
        t_ = out;
        changed();
    }

private:
    std::size_t offsetOf(long long i) const { return starts()[static_cast<std::size_t>(i)]; }
    const std::vector<std::size_t>& starts() const
    {
        if (!indexed_) {
            starts_.clear();
            std::size_t start = 0;
            for (std::size_t brk; (brk = t_.find("\r\n", start)) != std::string::npos; start = brk + 2)
                starts_.push_back(start);
            if (start < t_.size())
                starts_.push_back(start);
            indexed_ = true;
        }
        return starts_;
    }
    void changed() { indexed_ = false; }

    mutable std::vector<std::size_t> starts_;
    mutable bool indexed_ = false;
    std::string t_;
};

inline std::string sub(const std::string& s, long long p, long long k)
{
    return std::string(substring(s, p, k));
}

inline void filterByCharacter(const ReferencePane& left, ReferencePane& right, const std::string& box)
{
    right.clear();
    const long long n = left.count();
    for (long long i = 0; i < n; ++i) {
        const std::string s(trim(left.read(i)));
        for (long long p = 1; p <= static_cast<long long>(s.size()); ++p) {
            if (sub(s, p, 1) == std::string(trim(box)))
                right.append(s);
        }
    }
}

inline void filterBySubstring(ReferencePane& right, ReferencePane& left, const std::string& box)
{
    const std::string f(trim(box));
    const auto L = static_cast<long long>(f.size());
    const long long n = right.count();
    std::vector<long long> blanked;
    for (long long i = 0; i < n; ++i) {
        const std::string s(trim(right.read(i)));
        for (long long p = 1; p <= static_cast<long long>(s.size()); ++p) {
            if (sub(s, p, L) == f) {
                left.append(s);
                if (blanked.empty() || blanked.back() != i)
                    blanked.push_back(i);  // right.blank(i)
            }
        }
    }
    right.blank(blanked);
    right.sweep();
}

inline void transfer(ReferencePane& from, ReferencePane& to)
{
    to.clear();
    const long long n = from.count();
    for (long long i = 0; i < n; ++i)
        to.append(from.read(i));
    from.clear();
}

inline void extract(ReferencePane& right, ReferencePane& left, const std::string& d, char mark, bool postOffice,
                    CodePage cp)
{
    const auto L = static_cast<long long>(d.size());
    left.append(programTexts(cp).separatorLine);
    const long long n = right.count();
    std::vector<long long> blanked;
    for (long long i = 0; i < n; ++i) {
        const std::string s = right.read(i);
        const long long last = static_cast<long long>(s.size()) - (postOffice ? 0 : 1);
        for (long long p = 1; p <= last; ++p) {
            if (sub(s, p, 1) == std::string(1, mark) && equalNoCase(sub(s, p + 1, L), d, cp)) {
                if (blanked.empty() || blanked.back() != i)
                    blanked.push_back(i);  // right.blank(i)
                left.append(sub(s, 1, p + L));
            }
        }
    }
    right.blank(blanked);
    right.sweep();
}

}  // namespace verdalix::text::reference
