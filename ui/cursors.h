// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cursor over the whole application while work runs or a box waits.

namespace verdalix::ui {

// The wait cursor while it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The normal cursor while a box or dialog waits for the user, also inside a
// handler that shows the busy cursor.
class NormalCursor {
public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool pushed_ = false;
};

}  // namespace verdalix::ui
