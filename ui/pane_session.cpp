#include "pane_session.h"

namespace verdalix::ui {

PaneSession::~PaneSession()
{
    try {
        if (left_)
            leftEditor_.setBytes(left_->wholeText());
        if (right_)
            rightEditor_.setBytes(right_->wholeText());
    } catch (...) {
        // Out of memory while writing back: the editor keeps its old text.
    }
}

}  // namespace verdalix::ui
