// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_session.h"

#include <malloc.h>
#include <vector>

namespace verdalix::ui {

PaneSession::GiveBackFreedMemory::~GiveBackFreedMemory()
{
    ::malloc_trim(0);
}

PaneSession::~PaneSession() noexcept(false)
{
    try {
        writeBack();
    } catch (...) {
        // The editors keep their old texts. A handler failing already says
        // why; one that succeeded must not pass for done.
        if (std::uncaught_exceptions() == failingAtStart_)
            throw;
    }
}

// Every step that may fail comes first, each taken back when a later one
// fails, so that no line a handler moved from one pane to the other is left
// in neither: new documents (which keep the old ones until the end), then
// lines appended in place. Cuts in place cannot fail and come last.
void PaneSession::writeBack()
{
    const PaneEditor::Progress progress = [this](std::size_t done, std::size_t total) {
        if (note_)
            note_->report(done, total);
    };
    std::optional<PaneEditor::Rewrite> left, right;
    if (changed(left_))
        left.emplace(leftEditor_, left_->pane, rightEditor_, progress);
    if (changed(right_))
        right.emplace(rightEditor_, right_->pane, leftEditor_, progress);
    std::vector<PaneEditor::Rewrite*> order;
    for (auto* rewrite : {&left, &right}) {
        if (*rewrite)
            order.push_back(&**rewrite);
    }
    if (order.size() == 2) {
        // Growing in place moves the editor's bytes, which the other pane's
        // lines may stand in: that pane grows first. Where each reads the
        // other, one is written anew.
        if (order[0]->inPlace() && order[1]->inPlace() && order[0]->readsOther() && order[1]->readsOther())
            order[1]->refillInstead();
        const bool bothInPlace = order[0]->inPlace() && order[1]->inPlace();
        if ((order[0]->inPlace() && !order[1]->inPlace()) || (bothInPlace && order[1]->readsOther()))
            std::swap(order[0], order[1]);
    }
    // A pane changed in place has been read into its edits: its line index
    // need not stand beside the growing text.
    for (const auto& [rewrite, loaded] : {std::pair {&left, &left_}, std::pair {&right, &right_}}) {
        if (*rewrite && (*rewrite)->inPlace())
            (*loaded)->pane.releaseLines();
    }
    std::size_t grown = 0;
    try {
        for (; grown < order.size(); ++grown)
            order[grown]->grow();
    } catch (...) {
        while (grown > 0)
            order[--grown]->takeBack();
        throw;
    }
    for (auto* rewrite : order)
        rewrite->finish();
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
