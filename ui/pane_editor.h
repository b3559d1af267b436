#pragma once
// A pane of the main window: a QScintilla editor that holds the pane's bytes
// exactly as they are, lines ending in CR LF, never wrapped.
#include <Qsci/qsciscintilla.h>

#include <string_view>

#include "text/code_page.h"

namespace verdalix::ui {

class PaneEditor : public QsciScintilla {
    Q_OBJECT
public:
    PaneEditor(text::CodePage cp, QWidget* parent = nullptr);

    // The editor's bytes, valid until its text changes.
    std::string_view bytes() const;
    // Replaces the text when it differs from what the editor holds; a
    // handler's edit is no step the user can undo.
    void setBytes(std::string_view bytes);

signals:
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves the focus on, as in the other boxes of the window.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace verdalix::ui
