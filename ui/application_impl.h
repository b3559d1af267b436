#pragma once
#include <new>
#include <stdexcept>

#include "text/errors.h"

namespace verdalix::ui {

template <class Body>
void runHandler(QWidget* parent, Body&& body) noexcept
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
