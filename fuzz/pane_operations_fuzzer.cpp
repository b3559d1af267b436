// SPDX-License-Identifier: GPL-3.0-or-later
// Any sequence of pane operations (insert, remove, blank, sweep, clear, the
// filters and the transfer) on two panes leaves them exactly as the literal
// rules do, step by step.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reference_pane.h"
#include "text/line_filters.h"
#include "text/pane.h"

using namespace verdalix;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A short text of bytes that make lines interesting.
    std::string text()
    {
        static const char kBytes[] = {'a', '@', ' ', '\r', '\n', ',', '\x81', '\x40', 'E', '\xff'};
        std::string out(byte() % 6, 'a');
        for (char& c : out)
            c = kBytes[byte() % sizeof kBytes];
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::size_t kMostLines = 1 << 14;

void same(const text::Pane& pane, const text::reference::ReferencePane& model)
{
    if (pane.wholeText() != model.wholeText() || static_cast<long long>(pane.count()) != model.count())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    text::Pane left, right;
    text::reference::ReferencePane leftModel, rightModel;
    for (int step = 0; in.more() && step < 64; ++step) {
        const bool onLeft = in.byte() & 1;
        text::Pane& pane = onLeft ? left : right;
        text::reference::ReferencePane& model = onLeft ? leftModel : rightModel;
        const long long i = in.byte() % (static_cast<long long>(pane.count()) + 2);
        switch (in.byte() % 9) {
        case 0: {
            const std::string t = in.text();
            if (t.find('\r') == std::string::npos && t.find('\n') == std::string::npos) {
                pane.append(t);
                model.append(t);
            }
            break;
        }
        case 1: {
            const std::string t = in.text();
            if (t.find('\r') == std::string::npos && t.find('\n') == std::string::npos) {
                pane.insert(i, t);
                model.insert(i, t);
            }
            break;
        }
        case 2:
            pane.remove(i);
            model.remove(i);
            break;
        case 3:
            if (i < static_cast<long long>(pane.count())) {
                pane.blank(i);
                model.blank(i);
            }
            break;
        case 4:
            pane.sweep();
            model.sweep();
            break;
        case 5:
            pane.clear();
            model.clear();
            break;
        case 6: {
            const std::string box = in.text();
            text::filterByCharacter(left, right, box);
            text::reference::filterByCharacter(leftModel, rightModel, box);
            break;
        }
        case 7: {
            const std::string box = in.text();
            text::filterBySubstring(right, left, box);
            text::reference::filterBySubstring(rightModel, leftModel, box);
            break;
        }
        case 8:
            if (onLeft) {
                text::transferAll(left, right);
                text::reference::transfer(leftModel, rightModel);
            } else {
                text::transferAll(right, left);
                text::reference::transfer(rightModel, leftModel);
            }
            break;
        }
        same(left, leftModel);
        same(right, rightModel);
        // A filter appends a line once for each place its box is found, so
        // a few filters and transfers multiply the lines: past this many
        // the steps show nothing new and only the comparisons grow.
        if (left.count() + right.count() > kMostLines)
            break;
    }
    return 0;
}
