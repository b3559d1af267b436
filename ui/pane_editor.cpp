#include "pane_editor.h"

#include <QEvent>

#include <cstring>

#include "text/encoding.h"

namespace verdalix::ui {

PaneEditor::PaneEditor(text::CodePage cp, QWidget* parent) : QsciScintilla(parent), cp_(cp)
{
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

std::string_view PaneEditor::editorBytes() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0)
        return {};
    const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(data, static_cast<std::size_t>(length));
}

void PaneEditor::replaceEditorBytes(std::string_view newBytes)
{
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    if (!newBytes.empty())
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(newBytes.size()), newBytes.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
}

std::string_view PaneEditor::bytes() const
{
    if (!cp_.isDoubleByte())
        return editorBytes();
    encoded_ = text::encodeFromUtf8(editorBytes(), cp_);
    return encoded_;
}

void PaneEditor::setBytes(std::string_view newBytes)
{
    const std::string_view old = bytes();
    if (old.size() == newBytes.size() && std::memcmp(old.data(), newBytes.data(), old.size()) == 0)
        return;
    if (cp_.isDoubleByte())
        replaceEditorBytes(text::decodeToUtf8(newBytes, cp_));
    else
        replaceEditorBytes(newBytes);
}

}  // namespace verdalix::ui
