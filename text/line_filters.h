// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sifting lines between the two panes.
#include <functional>
#include <string_view>

#include "pane.h"
#include "progress.h"

namespace verdalix::text {

// Clears `right`, then appends each trimmed line of `left` to it once per
// position whose one byte equals the trimmed filter text. Only a one-byte
// filter text can match.
void filterByCharacter(const Pane& left, Pane& right, std::string_view filterText);
// The text `right` holds after the same filter over a pane holding
// leftText, handed to sink in pieces, in order (each line kept, then its
// break), with no pane in between: the pieces of lines are read in place.
// progress hears how far into leftText the filter has read.
void filterByCharacterInto(std::string_view leftText, std::string_view filterText,
                           const std::function<void(std::string_view)>& sink, const Progress& progress = {});

// Appends each trimmed line of `right` to `left` once per position where the
// trimmed filter text starts (overlapping matches count), blanks the
// matching lines of `right`, then sweeps `right`.
void filterBySubstring(Pane& right, Pane& left, std::string_view filterText);

// Moves every line of `from` into `to`, replacing what `to` held; `from`
// ends empty.
void transferAll(Pane& from, Pane& to);

}  // namespace verdalix::text
