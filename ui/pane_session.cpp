// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_session.h"

#include <exception>
#include <thread>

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
        if (writeBackBothAtOnce(first, firstEditor, second, secondEditor))
            return;
        std::optional<PaneEditor::DocumentHold> firstText;
        if (first && second && second->pane.sharesTextWith(first->pane))
            firstText.emplace(firstEditor);
        writeBack(first, firstEditor);
        writeBack(second, secondEditor);
    } catch (...) {
        // Out of memory while writing back: the editor keeps its old text.
    }
}

bool PaneSession::writeBackBothAtOnce(const std::optional<Loaded>& first, PaneEditor& firstEditor,
                                      const std::optional<Loaded>& second, PaneEditor& secondEditor)
{
    // Below this a second thread costs more than it saves.
    constexpr std::size_t kLargePane = std::size_t(4) << 20;
    if (!changed(first) || !changed(second) || second->pane.wholeTextSize() < kLargePane)
        return false;
    // Both old texts stay until both new ones are in place: a pane may read
    // the other's.
    PaneEditor::NewText firstText = firstEditor.newText(first->pane.wholeTextSize());
    PaneEditor::NewText secondText = secondEditor.newText(second->pane.wholeTextSize());
    std::exception_ptr secondFailed;
    std::thread filling([&] {
        try {
            secondEditor.fillFromPane(secondText, second->pane);
        } catch (...) {
            secondFailed = std::current_exception();
        }
    });
    try {
        if (note_)
            firstEditor.fillFromPane(firstText, first->pane,
                                     [this](std::size_t done, std::size_t total) { note_->report(done, total); });
        else
            firstEditor.fillFromPane(firstText, first->pane);
    } catch (...) {
        filling.join();
        throw;
    }
    filling.join();
    if (secondFailed)
        std::rethrow_exception(secondFailed);
    firstEditor.install(std::move(firstText));
    secondEditor.install(std::move(secondText));
    return true;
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
