// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The panes of one handler run: each pane's line model is read from its
// editor on first use and, when the handler changed it, written back as the
// run ends, also when it ends with an error, so what a handler changed
// before failing stays changed.
#include <exception>
#include <optional>

#include "pane_editor.h"
#include "progress_note.h"
#include "text/pane.h"

namespace verdalix::ui {

class PaneSession {
public:
    PaneSession(PaneEditor& left, PaneEditor& right, ProgressNote* note = nullptr)
        : giveBack_(), leftEditor_(left), rightEditor_(right), note_(note), failingAtStart_(std::uncaught_exceptions())
    {
    }
    // Writes the changed panes back, both or neither: when that fails (out
    // of memory) both editors keep their old texts, and the failure goes on
    // to the handler, unless the handler is failing already.
    ~PaneSession() noexcept(false);
    PaneSession(const PaneSession&) = delete;
    PaneSession& operator=(const PaneSession&) = delete;

    text::Pane& left() { return load(left_, leftEditor_); }
    text::Pane& right() { return load(right_, rightEditor_); }

    // Shows the right pane as it stands now, in the middle of the run: a box
    // that stops the run (the duplicate warning) must stand over the lines
    // as the run left them. The model keeps reading the editor's old text,
    // which stays alive until the session ends.
    void showRightNow();

private:
    struct Loaded {
        text::Pane pane;
        unsigned long long editsAtLoad;
    };

    // The pane reads the editor's bytes where they stand: they stay unchanged
    // until the write-back, which keeps an old document alive for as long as
    // a pane still to be written reads it.
    static text::Pane& load(std::optional<Loaded>& loaded, PaneEditor& editor)
    {
        if (!loaded) {
            text::Pane pane = text::Pane::borrow(editor.bytes());
            const auto edits = pane.editCount();
            loaded.emplace(Loaded {std::move(pane), edits});
        }
        return loaded->pane;
    }
    static bool changed(const std::optional<Loaded>& loaded)
    {
        return loaded && loaded->pane.editCount() != loaded->editsAtLoad;
    }
    void writeBack();

    // Declared first, so done last, once the panes and the old documents
    // are freed: their pages go back to the system, which the C library's
    // heap would keep, so the next button starts from no more than the
    // texts shown.
    struct GiveBackFreedMemory {
        GiveBackFreedMemory() = default;
        GiveBackFreedMemory(const GiveBackFreedMemory&) = delete;
        GiveBackFreedMemory& operator=(const GiveBackFreedMemory&) = delete;
        ~GiveBackFreedMemory();
    } giveBack_;
    PaneEditor& leftEditor_;
    PaneEditor& rightEditor_;
    std::optional<Loaded> left_, right_;
    ProgressNote* note_;
    int failingAtStart_;  // exceptions under way when the session began
    std::optional<PaneEditor::DocumentHold> rightShown_;  // the text the right model reads
};

}  // namespace verdalix::ui
