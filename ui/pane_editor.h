#pragma once
// A pane of the main window: a QScintilla editor that holds the pane's bytes
// exactly, lines ending in CR LF, never wrapped. In UTF-8 the editor keeps
// the very bytes; in code page 936 it shows them decoded and gives back the
// same bytes (see text/encoding.h).
#include <Qsci/qsciscintilla.h>

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace verdalix::ui {

class PaneEditor : public QsciScintilla {
    Q_OBJECT
public:
    PaneEditor(text::CodePage cp, QWidget* parent = nullptr);

    // The pane's bytes, valid until its text changes.
    std::string_view bytes() const;
    // Replaces the text when it differs from what the editor holds; a
    // handler's edit is no step the user can undo.
    void setBytes(std::string_view bytes);

signals:
    void doubleClicked();

private:
    std::string_view editorBytes() const;
    void replaceEditorBytes(std::string_view bytes);

    text::CodePage cp_;
    mutable std::string encoded_;  // the pane's bytes when the editor holds them decoded

public:

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves the focus on, as in the other boxes of the window.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace verdalix::ui
