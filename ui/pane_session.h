#pragma once
// The panes of one handler run: each pane's line model is read from its
// editor on first use and written back when the run ends, also when it ends
// with an error, so what a handler changed before failing stays changed.
#include <optional>

#include "pane_editor.h"
#include "text/pane.h"

namespace verdalix::ui {

class PaneSession {
public:
    PaneSession(PaneEditor& left, PaneEditor& right) : leftEditor_(left), rightEditor_(right) {}
    ~PaneSession();
    PaneSession(const PaneSession&) = delete;
    PaneSession& operator=(const PaneSession&) = delete;

    text::Pane& left() { return load(left_, leftEditor_); }
    text::Pane& right() { return load(right_, rightEditor_); }

private:
    static text::Pane& load(std::optional<text::Pane>& pane, PaneEditor& editor)
    {
        if (!pane)
            pane.emplace(editor.bytes());
        return *pane;
    }

    PaneEditor& leftEditor_;
    PaneEditor& rightEditor_;
    std::optional<text::Pane> left_, right_;
};

}  // namespace verdalix::ui
