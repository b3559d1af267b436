// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sifting lines between the two panes.
#include <string_view>

#include "pane.h"

namespace verdalix::text {

// Clears `right`, then appends each trimmed line of `left` to it once per
// position whose one byte equals the trimmed filter text. Only a one-byte
// filter text can match.
void filterByCharacter(const Pane& left, Pane& right, std::string_view filterText);
// The same with the left pane given as its whole text, read in place;
// `right` keeps its lines where they stand in that text, which must stay as
// it is while `right` lives.
void filterByCharacter(std::string_view leftText, Pane& right, std::string_view filterText);

// Appends each trimmed line of `right` to `left` once per position where the
// trimmed filter text starts (overlapping matches count), blanks the
// matching lines of `right`, then sweeps `right`.
void filterBySubstring(Pane& right, Pane& left, std::string_view filterText);

// Moves every line of `from` into `to`, replacing what `to` held; `from`
// ends empty.
void transferAll(Pane& from, Pane& to);

}  // namespace verdalix::text
