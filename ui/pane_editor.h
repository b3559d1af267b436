// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pane of the main window: a QScintilla editor that holds the pane's bytes
// exactly, lines ending in CR LF, never wrapped. In UTF-8 the editor keeps
// the very bytes; in code page 936 it shows them decoded and gives back the
// same bytes (see text/encoding.h).
#include <Qsci/qsciscintilla.h>

class QAction;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/code_page.h"
#include "text/pane.h"
#include "text/text_edits.h"

class QMenu;

namespace verdalix::ui {

class PaneEditor : public QsciScintilla {
    Q_OBJECT
public:
    PaneEditor(text::CodePage cp, QWidget* parent = nullptr);

    // Tests: after `fills` more new texts, the next one fails as if memory
    // had run out.
    static void failAfterFills(int fills);
    // Tests and benchmarks: text changed in place is cut a cut at a time,
    // as where the one-pass cut is refused.
    static void cutOneByOne(bool oneByOne);
    // Benchmarks: whether a new document's memory is made present on another
    // thread while it is filled (on by default).
    static void prefaultNewDocuments(bool prefault);

    // The right-click menu, not yet shown.
    std::unique_ptr<QMenu> contextMenu();
    // The pane's bytes, valid until its text changes.
    std::string_view bytes() const;
    // The pane's count of lines: a last line break ends a line, and begins
    // none.
    long long paneLineCount() const;
    // Replaces the text when it differs from what the editor holds; a
    // handler's edit is no step the user can undo.
    void setBytes(std::string_view bytes);
    // Replaces the text with the pane's, streamed in pieces into a new
    // document: no copy of the whole text is made on the way, and the pane
    // may read the editor's present bytes (Pane::borrow) while it is done.
    // progress(done, total) hears how far it is.
    using Progress = std::function<void(std::size_t, std::size_t)>;
    void setPane(const text::Pane& pane, const Progress& progress = {});
    // Pieces of a text in the pane's code page, handed by a Fill to its Add
    // in order.
    using Add = std::function<void(std::string_view)>;
    using Fill = std::function<void(const Add&)>;
    // Replaces the text with the pieces fill hands on, about sizeHint bytes
    // (room for sizeHint is taken at once; what goes beyond is made room for
    // as it comes). As setPane, from pieces made as they are handed on.
    void setText(std::size_t sizeHint, const Fill& fill);
    // Replaces the text with the pieces fill hands on, about sizeHint bytes,
    // unless they make the very text the editor holds: then the editor,
    // caret and scroll position included, stays as it was, as it does when
    // fill throws. Whether the text was replaced.
    bool setTextUnlessSame(std::size_t sizeHint, const Fill& fill);
    // Becomes what clearing this pane and appending every line of `from`
    // makes it, and empties `from`: the document itself changes hands.
    void takeLinesOf(PaneEditor& from);

    // Whether files dropped from a file manager are taken as a request to
    // import them (filesDropped) rather than inserted as their names.
    void setAcceptsFileDrops(bool accepts) { acceptsFileDrops_ = accepts; }
    // The right-click menu's command that turns the pane's lines into the
    // bare addresses they hold; the window connects it.
    QAction* cleanAction() const { return cleanAction_; }

signals:
    void doubleClicked();
    // Local files dropped on the pane, in the order the drop names them.
    void filesDropped(const QStringList& paths);

private:
    std::string_view editorBytes() const;
    void replaceEditorBytes(std::string_view bytes);
    // Runs change with change notifications off, as no step the user can
    // undo.
    void changeQuietly(const std::function<void()>& change);
    // A new document of size bytes, made of the UTF-8 pieces that fill hands
    // to add, in order, replaces the present one unless keepPresent says so
    // once it is full; the user cannot undo it. Whether it replaced.
    bool refill(std::size_t size, const Fill& fill, const std::function<bool()>& keepPresent = {});
    // add(piece) for a piece in the pane's code page.
    void addInCodePage(const Add& add, std::string_view piece) const;
    void configureDocument();
    void appendEditorBytes(std::string_view bytes);
    // Installs a new empty document; the old one lives on while anything
    // holds it (DocumentHold).
    void installEmptyDocument();
    // The document leaves the pane for a hidden editor of its own while it
    // is changed in place: one shown pays for its scroll bars and painting
    // at every change.
    QsciScintillaBase& beginInPlace();
    void endInPlace();

public:
    // Keeps the editor's present document, and so its bytes, alive until it
    // ends, whatever the editor is given meanwhile.
    class DocumentHold {
    public:
        explicit DocumentHold(PaneEditor& editor);
        ~DocumentHold();
        DocumentHold(const DocumentHold&) = delete;
        DocumentHold& operator=(const DocumentHold&) = delete;
        // The held document becomes the editor's text again.
        void putBack();

    private:
        PaneEditor& editor_;
        void* document_;
    };

    // One pane's text written into its editor in two steps, so that two
    // editors can be written both or neither. grow() makes every change
    // that may fail (a new document; or lines appended in place) and
    // takeBack() undoes it; finish() makes what cannot fail (lines cut out
    // in place) and lets the old text go. Where the pane keeps most of the
    // editor's text as it stands, the text is changed in place: no second
    // copy of it is made, and only what changed costs time.
    class Rewrite {
    public:
        // other: the other pane's editor, which may change in place once this
        // one has grown.
        Rewrite(PaneEditor& editor, const text::Pane& pane, const PaneEditor& other, Progress progress = {});
        ~Rewrite();
        Rewrite(const Rewrite&) = delete;
        Rewrite& operator=(const Rewrite&) = delete;

        bool inPlace() const { return edits_.has_value(); }
        // Whether growing in place reads the bytes the other editor holds now.
        bool readsOther() const { return edits_ && edits_->tailReadsWatched; }
        void refillInstead() { edits_.reset(); }

        void grow();
        void takeBack();
        void finish();

    private:
        void appendTail(QsciScintillaBase& worker);
        void cut(QsciScintillaBase& worker);

        PaneEditor& editor_;
        const text::Pane& pane_;
        Progress progress_;
        std::optional<text::TextEdits> edits_;
        std::size_t presentSize_ = 0;
        std::optional<DocumentHold> old_;  // the text a new document replaced
        bool begun_ = false;  // the text is on the in-place editor
    };

private:
    std::unique_ptr<QsciScintillaBase> inPlaceEditor_;
    text::CodePage cp_;
    mutable std::string encoded_;  // the pane's bytes when the editor holds them decoded
    bool acceptsFileDrops_ = false;
    QAction* cleanAction_ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab moves the focus on, as in the other boxes of the window.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace verdalix::ui
