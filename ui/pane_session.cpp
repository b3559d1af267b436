#include "pane_session.h"

namespace verdalix::ui {

PaneSession::~PaneSession()
{
    try {
        writeBack(left_, leftEditor_);
        writeBack(right_, rightEditor_);
    } catch (...) {
        // Out of memory while writing back: the editor keeps its old text.
    }
}

}  // namespace verdalix::ui
