#include "pane_editor.h"

#include <QEvent>

#include <cstring>

#include "text/encoding.h"

namespace verdalix::ui {

PaneEditor::PaneEditor(text::CodePage cp, QWidget* parent) : QsciScintilla(parent), cp_(cp)
{
    // A pane has no styling: a document without style bytes keeps a large
    // text at half the memory and loads it faster.
    void* document = reinterpret_cast<void*>(
        SendScintilla(SCI_CREATEDOCUMENT, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE |
                                                                  SC_DOCUMENTOPTION_TEXT_LARGE)));
    if (document) {
        SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    }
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
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(newBytes.size() + 1));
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
    if (old.size() == newBytes.size() && (old.empty() || std::memcmp(old.data(), newBytes.data(), old.size()) == 0))
        return;
    if (cp_.isDoubleByte())
        replaceEditorBytes(text::decodeToUtf8(newBytes, cp_));
    else
        replaceEditorBytes(newBytes);
}

}  // namespace verdalix::ui
