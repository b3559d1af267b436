#include "pane_session.h"

namespace verdalix::ui {

PaneSession::~PaneSession()
{
    try {
        // A pane may hold lines of either editor's present text.
        const PaneEditor::DocumentHold leftText(leftEditor_), rightText(rightEditor_);
        writeBack(left_, leftEditor_);
        writeBack(right_, rightEditor_);
    } catch (...) {
        // Out of memory while writing back: the editor keeps its old text.
    }
}

}  // namespace verdalix::ui
