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
    long long count() const
    {
        long long n = 0;
        std::size_t start = 0;
        for (std::size_t brk; (brk = t_.find("\r\n", start)) != std::string::npos; start = brk + 2)
            ++n;
        return n + (start < t_.size() ? 1 : 0);
    }
    std::string read(long long i) const
    {
        if (i < 0)
            return {};
        std::size_t start = 0;
        for (long long k = 0; k < i; ++k) {
            const std::size_t brk = t_.find("\r\n", start);
            if (brk == std::string::npos)
                return {};
            start = brk + 2;
        }
        if (start >= t_.size())
            return {};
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
        } else if (t_.empty() || !lastUnterminated()) {
            t_ += t + "\r\n";
        } else {
            t_ += "\r\n" + t;
        }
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
    }
    void clear() { t_.clear(); }
    void blank(long long i)  // defined for i < n only
    {
        if (i < 0 || i >= count())
            return;
        remove(i);
        insert(i, "");
    }
    void sweep()
    {
        const long long N = count();
        for (long long pass = 0; pass < N; ++pass) {
            const long long m = count();
            for (long long k = 0; k < m; ++k) {
                if (read(k).empty())
                    remove(k);
            }
        }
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
    }

private:
    std::size_t offsetOf(long long i) const
    {
        std::size_t off = 0;
        for (long long k = 0; k < i; ++k)
            off = t_.find("\r\n", off) + 2;
        return off;
    }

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
    for (long long i = 0; i < n; ++i) {
        const std::string s(trim(right.read(i)));
        for (long long p = 1; p <= static_cast<long long>(s.size()); ++p) {
            if (sub(s, p, L) == f) {
                left.append(s);
                right.blank(i);
            }
        }
    }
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
    for (long long i = 0; i < n; ++i) {
        const std::string s = right.read(i);
        const long long last = static_cast<long long>(s.size()) - (postOffice ? 0 : 1);
        for (long long p = 1; p <= last; ++p) {
            if (sub(s, p, 1) == std::string(1, mark) && equalNoCase(sub(s, p + 1, L), d, cp)) {
                right.blank(i);
                left.append(sub(s, 1, p + L));
            }
        }
    }
    right.sweep();
}

}  // namespace verdalix::text::reference
