#pragma once
// A pane of the main window: a QScintilla editor that holds the pane's bytes
// exactly, lines ending in CR LF, never wrapped. In UTF-8 the editor keeps
// the very bytes; in code page 936 it shows them decoded and gives back the
// same bytes (see text/encoding.h).
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string>
#include <string_view>

#include "text/code_page.h"
#include "text/pane.h"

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
    // Replaces the text with the pane's, streamed in pieces: no copy of the
    // whole text is made on the way.
    // progress(done, total) hears how far it is.
    void setPane(const text::Pane& pane, const std::function<void(std::size_t, std::size_t)>& progress = {});
    // Becomes what clearing this pane and appending every line of `from`
    // makes it, and empties `from`: the document itself changes hands.
    void takeLinesOf(PaneEditor& from);

signals:
    void doubleClicked();

private:
    std::string_view editorBytes() const;
    void replaceEditorBytes(std::string_view bytes);
    // Runs change with change notifications off, as no step the user can
    // undo.
    void changeQuietly(const std::function<void()>& change);
    // Runs fill (which appends the new text) on an emptied document with
    // room for size bytes, as one change the user cannot undo.
    void refill(std::size_t size, const std::function<void()>& fill);
    void appendEditorBytes(std::string_view bytes);
    void installEmptyDocument();

    text::CodePage cp_;
    mutable std::string encoded_;  // the pane's bytes when the editor holds them decoded

public:

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves the focus on, as in the other boxes of the window.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace verdalix::ui
