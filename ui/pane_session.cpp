// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_session.h"

namespace verdalix::ui {

PaneSession::~PaneSession() noexcept(false)
{
    try {
        // The larger pane first, and its old text let go at once unless the
        // other pane is still to be written: two large texts are not kept
        // twice without need.
        const bool rightFirst = right_ && (!left_ || right_->pane.wholeTextSize() > left_->pane.wholeTextSize());
        std::optional<Loaded>& first = rightFirst ? right_ : left_;
        std::optional<Loaded>& second = rightFirst ? left_ : right_;
        PaneEditor& firstEditor = rightFirst ? rightEditor_ : leftEditor_;
        PaneEditor& secondEditor = rightFirst ? leftEditor_ : rightEditor_;
        // The first pane's old text stays while the second is written: the
        // second may read it, and if writing it fails the first pane gets
        // its old text back, so that no line a handler moved from one pane
        // to the other is left in neither.
        std::optional<PaneEditor::DocumentHold> firstText;
        if (changed(first) && changed(second))
            firstText.emplace(firstEditor);
        else if (first && second && second->pane.sharesTextWith(first->pane))
            firstText.emplace(firstEditor);
        writeBack(first, firstEditor);
        try {
            writeBack(second, secondEditor);
        } catch (...) {
            if (changed(first) && changed(second))
                firstText->putBack();
            throw;
        }
    } catch (...) {
        // The editors keep their old texts. A handler failing already says
        // why; one that succeeded must not pass for done.
        if (std::uncaught_exceptions() == failingAtStart_)
            throw;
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
