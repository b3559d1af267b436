// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_session.h"

namespace verdalix::ui {

PaneSession::~PaneSession()
{
    try {
        // The larger pane first, and its old text let go at once unless the
        // other pane still reads it: two large texts are not kept twice.
        const bool rightFirst = right_ && (!left_ || right_->pane.wholeTextSize() > left_->pane.wholeTextSize());
        std::optional<Loaded>& first = rightFirst ? right_ : left_;
        std::optional<Loaded>& second = rightFirst ? left_ : right_;
        PaneEditor& firstEditor = rightFirst ? rightEditor_ : leftEditor_;
        PaneEditor& secondEditor = rightFirst ? leftEditor_ : rightEditor_;
        std::optional<PaneEditor::DocumentHold> firstText;
        if (first && second && second->pane.sharesTextWith(first->pane))
            firstText.emplace(firstEditor);
        writeBack(first, firstEditor);
        writeBack(second, secondEditor);
    } catch (...) {
        // Out of memory while writing back: the editor keeps its old text.
    }
}

void PaneSession::showRightNow()
{
    if (!right_ || right_->pane.editCount() == right_->editsAtLoad)
        return;
    if (!rightShown_)
        rightShown_.emplace(rightEditor_);
    rightEditor_.setPane(right_->pane);
    right_->editsAtLoad = right_->pane.editCount();
}

}  // namespace verdalix::ui
