// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The guard around every handler of the windows: an error ends the handler
// and shows the standard error box, the silent abort shows nothing, and no
// exception ever reaches Qt's event loop.
#include <new>
#include <stdexcept>
#include <string_view>

#include "cursors.h"
#include "text/errors.h"

class QWidget;

namespace verdalix::ui {

// Shows an error's message (bytes of the code page) in the standard error
// box, captioned with the application's title.
void showErrorBox(QWidget* parent, std::string_view message);

template <class Body> void runHandler(QWidget* parent, Body&& body) noexcept
{
    // A busy cursor for as long as the handler runs; a box it shows puts
    // the normal cursor back while it is open.
    const BusyCursor busy;
    try {
        try {
            body();
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            showErrorBox(parent, e.message());
        } catch (const std::bad_alloc&) {
            showErrorBox(parent, "Out of memory");
        } catch (const std::exception& e) {
            showErrorBox(parent, e.what());
        }
    } catch (...) {
        // Showing the box failed too; the event loop must go on regardless.
    }
}

}  // namespace verdalix::ui
