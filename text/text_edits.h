// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pane's new text told as edits of the text its editor holds now: byte
// ranges cut out of the present text, and pieces appended after what stays.
// A handler that moves lines out of a pane, or adds lines at its end,
// changes a little of a large text; writing the change in place needs no
// second copy of the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "big_array.h"
#include "pane.h"

namespace verdalix::text {

struct TextEdits {
    // A present text past 4 GB is never edited in place: its cuts would not fit.
    struct Cut {
        std::uint32_t offset;
        std::uint32_t size;
    };
    // Millions of cuts and pieces for a large pane: kept where growing
    // neither copies them nor touches their memory twice.
    BigArray<Cut> cuts;  // in the present text, in order, neither touching nor overlapping
    std::size_t keptBytes = 0;
    // Appended after what stays: pieces read where they stand, never in the
    // present text. The pane's own pieces, gathered before anything changes:
    // appending moves the present text, which the pane reads.
    // Pieces that follow one another in memory are one.
    BigArray<std::string_view> tail;
    std::size_t tailBytes = 0;
    bool tailReadsWatched = false;  // whether a tail piece lies in the text planEdits watched
};

// The edits that turn `present` into the pane's whole text, or none when
// the pane's text does not keep present's bytes in their order (lines
// moved within the pane, or inserted before its end, or present past 4 GB). Pieces of the pane
// in present's bytes stay; others that equal the bytes they come to stand
// on stay too.
// `watched` is a text that may change once the tail has been appended.
std::optional<TextEdits> planEdits(std::string_view present, const Pane& pane, std::string_view watched = {});

// present with the edits made, as a new string: what the editor must come
// to hold (tests compare it with the pane's whole text).
std::string applyEdits(std::string_view present, const TextEdits& edits);

}  // namespace verdalix::text
