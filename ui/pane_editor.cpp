// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_editor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <ILoader.h>
#include <Prefault.h>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "text/encoding.h"
#include "text/errors.h"

namespace verdalix::ui {

namespace {

// Positions of 32 bits: a line index of half the size, which is what a
// large text costs besides its bytes. A pane holds up to 2 GB.
constexpr long kDocumentOptions = QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE;
constexpr std::size_t kMostBytes = std::size_t(std::numeric_limits<int>::max()) - (1 << 16);
// Spare room left in a filled document, so reading its bytes in place
// (which needs one spare byte) never reallocates it.
constexpr std::size_t kSlack = 1 << 16;
// A pane's text is gathered into pieces of this size on its way into a
// document: large enough for Scintilla's loader, which takes each at a cost
// of its own, and small beside the text.
constexpr std::size_t kChunk = std::size_t(1) << 20;
// Whether changing a text in place is not much slower than loading the new
// text into a new document (which also needs the memory of both at once).
// Measured: the cuts close up the text in one pass (SCI_DELETERANGES), about
// 0.6 ns for every byte of the text and 20 ns for each cut; a new document
// costs about 4 ns a byte (2 ns of it for the fresh memory).
bool cheapInPlace(const text::TextEdits& edits, std::size_t presentSize)
{
    if (edits.keptBytes == 0)
        return false;
    const double inPlace = 20.0 * static_cast<double>(edits.cuts.size()) + 0.6 * static_cast<double>(presentSize);
    const double anew = 4.0 * static_cast<double>(edits.keptBytes);
    return inPlace <= 1.25 * anew;
}
int g_fillsBeforeFailure = -1;
bool g_cutsOneByOne = false;

void failIfTestSaysSo()
{
    if (g_fillsBeforeFailure >= 0 && g_fillsBeforeFailure-- == 0)
        throw std::bad_alloc();
}

Exception tooLarge()
{
    return Exception("Text exceeds memo capacity");
}

// Hands pieces on gathered into batches: Scintilla takes each hand-over at
// a cost of its own, and a pane's pieces can be single short lines. A large
// piece goes on as it stands.
class Batches {
public:
    Batches(std::size_t sizeHint, std::function<void(std::string_view)> out) : sizeHint_(sizeHint), out_(std::move(out))
    {
    }
    void add(std::string_view piece)
    {
        if (batch_.size() + piece.size() > kBatch)
            flush();
        if (piece.size() >= kBatch / 4) {
            out_(piece);
            return;
        }
        if (batch_.capacity() == 0)
            batch_.reserve(std::min(kBatch, sizeHint_));  // only when pieces are small
        batch_.append(piece);
    }
    void flush()
    {
        if (!batch_.empty())
            out_(batch_);
        batch_.clear();
    }

private:
    static constexpr std::size_t kBatch = std::size_t(4) << 20;
    std::size_t sizeHint_;
    std::function<void(std::string_view)> out_;
    std::string batch_;
};

}  // namespace

PaneEditor::PaneEditor(text::CodePage cp, QWidget* parent) : QsciScintilla(parent), cp_(cp)
{
    installEmptyDocument();
    setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    // A pane shows no notes under its lines; with notes shown, Scintilla
    // weighs every line of a document handed to the editor.
    setAnnotationDisplay(AnnotationHidden);
    SendScintilla(SCI_SETHSCROLLBAR, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    // Both scroll bars stand at all times, whether the text overflows or not.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->installEventFilter(this);
    cleanAction_ = new QAction(QStringLiteral("提取纯地址"), this);
    cleanAction_->setObjectName("cleanAddresses");
}

// A pane has no styling: a document without style bytes keeps a large text
// at half the memory and loads it faster.
void PaneEditor::installEmptyDocument()
{
    void* document = reinterpret_cast<void*>(SendScintilla(SCI_CREATEDOCUMENT, 0UL, kDocumentOptions));
    if (!document)
        throw std::bad_alloc();
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    configureDocument();
}

// What each new document needs: UTF-8, CR LF, undo from an empty history.
void PaneEditor::configureDocument()
{
    SendScintilla(SCI_SETCODEPAGE, static_cast<unsigned long>(SC_CP_UTF8));
    SendScintilla(SCI_SETEOLMODE, static_cast<unsigned long>(SC_EOL_CRLF));
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

namespace {

// The local files a drag carries; empty when it carries anything else too,
// such as text dragged from a pane.
QStringList droppedFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

std::unique_ptr<QMenu> PaneEditor::contextMenu()
{
    // The editor's own menu (in the user's language: qt_translations), and
    // the pane's command below it.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!menu)
        menu = std::make_unique<QMenu>(this);
    menu->addSeparator();
    menu->addAction(cleanAction_);
    return menu;
}

void PaneEditor::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenu()->exec(event->globalPos());
}

void PaneEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsFileDrops_ && !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragEnterEvent(event);
}

void PaneEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsFileDrops_ && !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragMoveEvent(event);
}

void PaneEditor::dropEvent(QDropEvent* event)
{
    const QStringList files = acceptsFileDrops_ ? droppedFiles(event->mimeData()) : QStringList();
    if (files.isEmpty()) {
        QsciScintilla::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(files);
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
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(text, static_cast<std::size_t>(length));
}

long long PaneEditor::paneLineCount() const
{
    const std::string_view text = editorBytes();
    const long long lines = SendScintilla(SCI_GETLINECOUNT);
    return text.empty() ? 0 : text.back() == '\n' ? lines - 1 : lines;
}

void PaneEditor::changeQuietly(const std::function<void()>& change)
{
    // Without this QScintilla copies the whole inserted text into its
    // change notification, and again into a QString.
    const long events = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    auto restore = [&] {
        SendScintilla(SCI_EMPTYUNDOBUFFER);
        SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
        SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
    };
    try {
        change();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

bool PaneEditor::refill(std::size_t size, const Fill& fill, const std::function<bool()>& keepPresent)
{
    // The new text goes into a document of its own, not shown and so not
    // announced piece by piece; the present one stays until it is full.
    if (size > kMostBytes)
        throw tooLarge();
    failIfTestSaysSo();
    auto* loader = reinterpret_cast<ILoader*>(
        SendScintilla(SCI_CREATELOADER, static_cast<unsigned long>(size + kSlack), kDocumentOptions));
    if (!loader)
        throw std::bad_alloc();
    try {
        std::size_t added = 0;
        fill([&](std::string_view piece) {
            added += piece.size();
            if (added > kMostBytes)
                throw tooLarge();
            if (!piece.empty() &&
                loader->AddData(piece.data(), static_cast<Sci_Position>(piece.size())) != SC_STATUS_OK)
                throw std::bad_alloc();
        });
        if (keepPresent && keepPresent()) {
            loader->Release();
            return false;
        }
    } catch (...) {
        loader->Release();
        throw;
    }
    void* document = loader->ConvertToDocument();
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    configureDocument();
    return true;
}

void PaneEditor::addInCodePage(const Add& add, std::string_view piece) const
{
    if (cp_.isDoubleByte())
        add(text::decodeToUtf8(piece, cp_));
    else
        add(piece);
}

bool PaneEditor::setTextUnlessSame(std::size_t sizeHint, const Fill& fill)
{
    // The present text stays where it is while the new document fills.
    const std::string_view present = editorBytes();
    std::size_t at = 0;
    bool same = true;
    return refill(
        sizeHint,
        [&](const Add& add) {
            fill([&](std::string_view piece) {
                addInCodePage(
                    [&](std::string_view utf8) {
                        same = same && present.compare(std::min(at, present.size()), utf8.size(), utf8) == 0;
                        at += utf8.size();
                        add(utf8);
                    },
                    piece);
            });
        },
        [&] { return same && at == present.size(); });
}

PaneEditor::DocumentHold::DocumentHold(PaneEditor& editor)
    : editor_(editor), document_(reinterpret_cast<void*>(editor.SendScintilla(SCI_GETDOCPOINTER)))
{
    editor_.SendScintilla(SCI_ADDREFDOCUMENT, 0UL, document_);
}

PaneEditor::DocumentHold::~DocumentHold()
{
    editor_.SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document_);
}

void PaneEditor::DocumentHold::putBack()
{
    editor_.SendScintilla(SCI_SETDOCPOINTER, 0UL, document_);
}

void PaneEditor::prefaultNewDocuments(bool prefault)
{
    Scintilla::EnablePrefault(prefault);
}

void PaneEditor::failAfterFills(int fills)
{
    g_fillsBeforeFailure = fills;
}

void PaneEditor::cutOneByOne(bool oneByOne)
{
    g_cutsOneByOne = oneByOne;
}

void PaneEditor::appendEditorBytes(std::string_view piece)
{
    if (!piece.empty())
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(piece.size()), piece.data());
}

void PaneEditor::replaceEditorBytes(std::string_view newBytes)
{
    refill(newBytes.size(), [&](const Add& add) { add(newBytes); });
}

void PaneEditor::setText(std::size_t sizeHint, const Fill& fill)
{
    refill(sizeHint, [&](const Add& add) {
        // The pieces end after a line break (or hold one long line whole),
        // so no character is split between two batches.
        Batches batches(sizeHint, [&](std::string_view batch) { addInCodePage(add, batch); });
        fill([&](std::string_view piece) { batches.add(piece); });
        batches.flush();
    });
}

void PaneEditor::setPane(const text::Pane& pane, const Progress& progress)
{
    const std::size_t total = pane.wholeTextSize();
    std::size_t done = 0;
    setText(total, [&](const Add& add) {
        pane.forEachChunk(
            [&](std::string_view piece) {
                add(piece);
                done += piece.size();
                if (progress)
                    progress(done, total);
            },
            kChunk);
    });
}

QsciScintillaBase& PaneEditor::beginInPlace()
{
    if (!inPlaceEditor_) {
        inPlaceEditor_ = std::make_unique<QsciScintillaBase>();
        inPlaceEditor_->SendScintilla(SCI_SETMODEVENTMASK, 0UL);
        // Scroll bars follow every change, and tell the scroll area of it
        // through the event queue: it has none.
        inPlaceEditor_->SendScintilla(SCI_SETVSCROLLBAR, 0L);
        inPlaceEditor_->SendScintilla(SCI_SETHSCROLLBAR, 0L);
        inPlaceEditor_->verticalScrollBar()->blockSignals(true);
        inPlaceEditor_->horizontalScrollBar()->blockSignals(true);
    }
    // The pane goes on showing its text as it was until the change is made
    // (the progress box paints meanwhile).
    setUpdatesEnabled(false);
    void* document = reinterpret_cast<void*>(SendScintilla(SCI_GETDOCPOINTER));
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, document);
    try {
        installEmptyDocument();
        inPlaceEditor_->SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    } catch (...) {
        SendScintilla(SCI_SETDOCPOINTER, 0UL, document);  // the pane keeps its text
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
        setUpdatesEnabled(true);
        throw;
    }
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    inPlaceEditor_->SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    return *inPlaceEditor_;
}

void PaneEditor::endInPlace()
{
    void* document = reinterpret_cast<void*>(inPlaceEditor_->SendScintilla(SCI_GETDOCPOINTER));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    inPlaceEditor_->SendScintilla(SCI_SETDOCPOINTER, 0UL, static_cast<void*>(nullptr));
    configureDocument();
    setUpdatesEnabled(true);
}

PaneEditor::Rewrite::Rewrite(PaneEditor& editor, const text::Pane& pane, const PaneEditor& other, Progress progress)
    : editor_(editor), pane_(pane), progress_(std::move(progress))
{
    if (editor_.cp_.isDoubleByte())
        return;  // the editor holds the text decoded: its bytes are not the pane's
    const std::string_view present = editor_.editorBytes();
    presentSize_ = present.size();
    edits_ = text::planEdits(present, pane_, other.editorBytes());
    if (edits_ && !cheapInPlace(*edits_, presentSize_))
        edits_.reset();
}

void PaneEditor::Rewrite::grow()
{
    if (!edits_) {
        old_.emplace(editor_);
        editor_.setPane(pane_, progress_);
        return;
    }
    if (edits_->keptBytes + edits_->tailBytes > kMostBytes)
        throw tooLarge();
    QsciScintillaBase& worker = editor_.beginInPlace();
    begun_ = true;
    try {
        appendTail(worker);
    } catch (...) {
        takeBack();
        throw;
    }
}

void PaneEditor::Rewrite::appendTail(QsciScintillaBase& worker)
{
    if (edits_->tailBytes == 0)
        return;
    failIfTestSaysSo();
    worker.SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(presentSize_ + edits_->tailBytes + kSlack));
    Batches batches(edits_->tailBytes, [&](std::string_view bytes) {
        worker.SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
        if (worker.SendScintilla(SCI_GETSTATUS) != SC_STATUS_OK)
            throw std::bad_alloc();
    });
    for (const std::string_view piece : edits_->tail)
        batches.add(piece);
    batches.flush();
}

void PaneEditor::Rewrite::takeBack()
{
    if (!edits_) {
        if (old_)
            old_->putBack();
        old_.reset();
        return;
    }
    QsciScintillaBase& worker = *editor_.inPlaceEditor_;
    const long length = worker.SendScintilla(SCI_GETLENGTH);
    if (length > static_cast<long>(presentSize_))
        worker.SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(presentSize_),
                             length - static_cast<long>(presentSize_));
    worker.SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    begun_ = false;
    editor_.endInPlace();
}

void PaneEditor::Rewrite::finish()
{
    if (!edits_) {
        old_.reset();
        return;
    }
    cut(*editor_.inPlaceEditor_);
    begun_ = false;
    editor_.endInPlace();
}

PaneEditor::Rewrite::~Rewrite()
{
    // Whatever stopped it, the text goes back to the pane.
    if (begun_)
        editor_.endInPlace();
}

// The cuts in one pass over the text and its line index. Where the document
// takes them one by one only (it records undo, or keeps an index the pass
// does not), each from the start on, where the cuts before it moved it.
void PaneEditor::Rewrite::cut(QsciScintillaBase& worker)
{
    const auto& cuts = edits_->cuts;
    static_assert(sizeof(text::TextEdits::Cut) == 8 && offsetof(text::TextEdits::Cut, offset) == 0 &&
                      offsetof(text::TextEdits::Cut, size) == 4,
                  "SCI_DELETERANGES reads the cuts as pairs of 32-bit offset and size");
    if (cuts.empty())
        return;
    if (!g_cutsOneByOne &&
        worker.SendScintilla(SCI_DELETERANGES, static_cast<uintptr_t>(cuts.size()),
                             reinterpret_cast<const char*>(cuts.data())) == 1)
        return;
    std::size_t gone = 0;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        worker.SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(cuts[k].offset - gone),
                             static_cast<long>(cuts[k].size));
        gone += cuts[k].size;
        if (progress_ && (k + 1) % 65536 == 0)
            progress_(k + 1, cuts.size());
    }
}

void PaneEditor::takeLinesOf(PaneEditor& from)
{
    if (&from == this)
        return;
    void* document = reinterpret_cast<void*>(from.SendScintilla(SCI_GETDOCPOINTER));
    from.SendScintilla(SCI_ADDREFDOCUMENT, 0UL, document);
    from.installEmptyDocument();
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    // Appending lines one by one ends the last of them with a break.
    const long length = SendScintilla(SCI_GETLENGTH);
    const std::string_view text = editorBytes();
    const bool terminated = length == 0 || (length >= 2 && text.substr(text.size() - 2) == text::kLineBreak);
    changeQuietly([&] {
        if (!terminated)
            appendEditorBytes(text::kLineBreak);
    });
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
