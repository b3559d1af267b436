#pragma once
// Application-wide pieces of the window layer: the title that captions the
// error boxes, the handler guard, and the conversions between the boxes'
// texts and the code page's bytes.
#include <QString>

#include <string>
#include <string_view>

#include "text/code_page.h"

class QWidget;

namespace verdalix::ui {

// The executable's file name without its folder, cut at its first ".",
// every character after the first lower-cased: MAILTOOL.EXE gives Mailtool.
QString applicationTitleFor(const QString& executablePath);
const QString& applicationTitle();
void setApplicationTitle(const QString& title);

// Where the main window goes: each term halved on its own, no clamping.
struct Point {
    int left;
    int top;
};
Point centredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

// A box's or a cell's text as bytes of the code page, and back, exactly.
std::string toBytes(const QString& text, text::CodePage cp);
QString fromBytes(std::string_view bytes, text::CodePage cp);

// Shows an error's message in the standard error box.
void showErrorBox(QWidget* parent, std::string_view message);

// The wait cursor over the whole application while it lives.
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

// Runs a handler's body: an error ends it and shows the error box, the
// silent abort shows nothing, and nothing escapes into Qt's event loop.
template <class Body>
void runHandler(QWidget* parent, Body&& body) noexcept;

}  // namespace verdalix::ui

#include "application_impl.h"
