#include "pane_editor.h"

#include <QEvent>

#include <cstring>

namespace verdalix::ui {

PaneEditor::PaneEditor(text::CodePage cp, QWidget* parent) : QsciScintilla(parent)
{
    if (cp.isDoubleByte())
        SendScintilla(SCI_SETCODEPAGE, 936L);
    else
        setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    SendScintilla(SCI_SETHSCROLLBAR, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->installEventFilter(this);
}

bool PaneEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick)
        emit doubleClicked();
    return QsciScintilla::eventFilter(watched, event);
}

std::string_view PaneEditor::bytes() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0)
        return {};
    const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(data, static_cast<std::size_t>(length));
}

void PaneEditor::setBytes(std::string_view newBytes)
{
    const std::string_view old = bytes();
    if (old.size() == newBytes.size() && std::memcmp(old.data(), newBytes.data(), old.size()) == 0)
        return;
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    if (!newBytes.empty())
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(newBytes.size()), newBytes.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
}

}  // namespace verdalix::ui
