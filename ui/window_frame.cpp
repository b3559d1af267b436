// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "application_title.h"

namespace verdalix::ui {

namespace {

// Long enough for a window manager under load, short enough that start-up
// without one is not held up noticeably.
constexpr auto kAnswerWait = std::chrono::milliseconds(300);

// Blocks for one round trip to the X server. The atom is created if it does not exist yet, so
// XCB_ATOM_NONE here means that the request failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Returns true only when the property holds four 32-bit cardinals (16 bytes); otherwise out is
// left untouched, so a caller can try again with the same variable.
bool readExtents(xcb_connection_t* c, xcb_window_t w, xcb_atom_t extents, QMargins& out)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    bool found = false;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        // The property's order differs from that of QMargins (left, top, right, bottom): values 2,
        // 3, 24, 4 become QMargins(2, 24, 3, 4).
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        out = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
        found = true;
    }
    // The reply belongs to the caller and v points into it, so it is freed only after the values
    // are copied; free accepts null.
    std::free(reply);
    return found;
}

}  // namespace

QMargins expectedFrameMargins(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return {};
    xcb_connection_t* c = x11->connection();
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return {};
    QMargins margins;
    // The extents may already be set on the window, which saves the request and the wait.
    if (readExtents(c, w, extents, margins))
        return margins;

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for clients' requests.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    // The answer arrives as a property on the window, so it is polled about every 5 ms, blocking
    // the calling thread until it appears or the deadline passes.
    while (std::chrono::steady_clock::now() < deadline) {
        if (readExtents(c, w, extents, margins))
            return margins;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

void centreByOuterFrame(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->winId();  // the native window, not yet shown
    const QMargins frame = expectedFrameMargins(window);
    // Adds both sides of the frame: a 400 by 300 window with margins 2, 24, 3, 4 counts as 405 by
    // 328. With empty margins the client area itself is centred.
    const QSize outer = window->size().grownBy(frame);
    const Point at =
        centredPosition(screen->geometry().width(), screen->geometry().height(), outer.width(), outer.height());
    // The client area goes inside the frame that will stand at `at`.
    window->setGeometry(at.left + frame.left(), at.top + frame.top(), window->width(), window->height());
}

}  // namespace verdalix::ui
