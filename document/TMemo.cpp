/*
 * Turns Qt's events into caret moves, edits and scrolling over a document of bytes, and keeps the
 * layout, view, painting and announcements in step with it. Commands change document_, mostly
 * through editing_, and its callbacks come back as Edited, TextReplaced or SelectionChanged to
 * update the other parts. A command that moves the caret then brings it into view and ends in
 * Refresh, which syncs the scroll bar and repaints only what repaint_ reports as changed. Events
 * run inside Guarded, so a failure in a handler reaches the failure handler or the log.
 */
#include "document/TMemo.h"

#include "document/Exceptions.h"
#include "document/TMemoStrings.h"
#include "document/input/MemoAccessible.h"
#include "document/input/MemoAnnouncer.h"
#include "document/input/MemoClipboard.h"
#include "document/input/MemoContextMenu.h"
#include "document/input/MemoEditing.h"
#include "document/input/MemoInputMethod.h"
#include "document/input/MemoKeys.h"
#include "document/input/MemoMotion.h"
#include "document/input/MemoMouse.h"
#include "document/text/DisplayCharset.h"
#include "document/text/MemoCapacity.h"
#include "document/text/MemoOffsets.h"
#include "document/text/TextBlockIndexing.h"
#include "document/view/MemoBarWidget.h"
#include "document/view/MemoLayout.h"
#include "document/view/MemoPainter.h"
#include "document/view/MemoRepaint.h"
#include "document/view/MemoScrollBar.h"
#include "document/view/MemoView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>

namespace {
// A selection up to this size goes to the primary selection as a copy;
// a larger one is read from the text when asked for, while it is unchanged.
constexpr qsizetype PrimaryCopyLimit = 1024 * 1024;
constexpr int WheelStep = 120;

// Where no handler is set, as in a text area of its own: only ours and the
// standard library's failures are known to be safe to go on after.
void LogFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qWarning("TMemo: %s", e.what());
    }
}

// The vertical bar, one that repaints only when it shows something new.
QScrollBar& OwnVerticalBar(QAbstractScrollArea& area) {
    // The scroll area takes ownership of the bar, so the reference handed out lives as long as the
    // area does.
    area.setVerticalScrollBar(new MemoBarWidget);
    return *area.verticalScrollBar();
}

// A paste's text is measured against the memory left before it is converted.
MemoClipboard::Fits PasteFits(const MemoEditing& editing) {
    // The function returned refers to editing and must not outlive it; the pastes below use it
    // only within their call.
    return [&editing](qsizetype bytes) { return editing.Fits(bytes); };
}
} // namespace

// Members are built in the order the header declares them, not the order written here: document_
// before layout_, layout_ before view_. Parts that hold references to others depend on that order,
// and on its reverse when they are destroyed.
TMemo::TMemo(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(std::make_unique<TMemoStrings>(this)),
      layout_(std::make_unique<MemoLayout>(document_.Buffer(), font())),
      view_(std::make_unique<MemoView>(document_.Buffer(), *layout_)),
      motion_(std::make_unique<MemoMotion>(document_, *layout_)),
      editing_(std::make_unique<MemoEditing>(document_, *motion_)),
      mouse_(std::make_unique<MemoMouse>(static_cast<MemoHost&>(*this))),
      offsets_(std::make_unique<MemoOffsets>(document_.Buffer())),
      announcer_(std::make_unique<MemoAnnouncer>(static_cast<MemoHost&>(*this))),
      scrollBar_(std::make_unique<MemoScrollBar>(
          OwnVerticalBar(*this), *viewport(), *view_,
          [this](const std::function<void()>& work) { Guarded(work); })),
      repaint_(std::make_unique<MemoRepaint>(*view_, *layout_)) {
    MemoAccessible::Install(AccessibleOf);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(0, 0);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // The callbacks are set only now that every part exists, because they reach into layout_,
    // view_, repaint_ and announcer_.
    document_.changed = [this](const MemoChange& change) { Edited(change); };
    document_.reset = [this](qsizetype removedUnits) { TextReplaced(removedUnits); };
    document_.selectionChanged = [this] { SelectionChanged(); };
    // Asked anew each time, so removed text is recorded for the announcer only while an
    // accessibility client is active.
    document_.removedToRecord = [] {
        return QAccessible::isActive() ? MemoAnnouncer::Cap : qsizetype(0);
    };
    scrollBar_->Sync();
}

TMemo::~TMemo() = default;

QAccessibleInterface* TMemo::AccessibleOf(const QString& className, QObject* object) {
    if (className == QLatin1String("TMemo") && object && object->isWidgetType())
        return new MemoAccessible(*static_cast<TMemo*>(object));
    // Null tells Qt that this factory has nothing for the class, so it goes on looking elsewhere.
    return nullptr;
}

void TMemo::Guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        if (failureHandler_)
            failureHandler_(std::current_exception());
        else
            LogFailure(std::current_exception());
    }
}

// --- whole-text operations -------------------------------------------------

void TMemo::Clear() {
    SetText(QByteArray());
    // TextReplaced sends no Change, unlike Edited, so it is sent here.
    emit Change();
}

qsizetype TMemo::TextLength() const {
    return document_.Size();
}
bool TMemo::CanTake(qint64 bytes) const {
    return MemoCanTake(bytes);
}

bool TMemo::SetText(QByteArray text) {
    try {
        // The index is built before Assign is entered, so running out of memory for it leaves the
        // old text in place.
        document_.Assign(IndexUpToNul(document_.Buffer(), text));
    } catch (const EOutOfMemory&) {
        return false;
    }
    return true;
}

void TMemo::SetText(IndexedText text) {
    document_.Assign(std::move(text));
}

// Runs after the document has taken a whole new text. Undo steps, the remembered column and the
// preedit belong to the old text and are dropped first; the view rests on the layout and so is
// reset after it.
void TMemo::TextReplaced(qsizetype removedUnits) {
    editing_->Forget();
    motion_->ForgetColumn();
    layout_->SetPreedit({});
    layout_->Reset();
    view_->Reset();
    repaint_->Whole();
    announcer_->Replaced(removedUnits);
    Refresh();
}

void TMemo::SetRedraw(bool on) {
    setUpdatesEnabled(on);
}

// --- clipboard ---------------------------------------------------------------

void TMemo::CopyToClipboard() {
    if (document_.Selection().Empty())
        return;
    // The bytes are taken now, so later edits do not alter what was copied.
    MemoClipboard::Put(QClipboard::Clipboard,
                       [bytes = document_.SelectedBytes()] { return bytes; });
}

void TMemo::CutToClipboard() {
    if (document_.Selection().Empty())
        return;
    // The copy must come first, as deleting takes away the bytes it reads.
    CopyToClipboard();
    DeleteSelection();
}

void TMemo::PasteFromClipboard() {
    const std::optional<QByteArray> bytes =
        MemoClipboard::Take(QClipboard::Clipboard, PasteFits(*editing_));
    // No bytes, empty bytes or a paste that editing_ turns down all end here, without scrolling to
    // the caret.
    if (!bytes || bytes->isEmpty() || !editing_->Paste(*bytes))
        return;
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

void TMemo::PastePrimaryAt(qsizetype pos) {
    if (!MemoClipboard::HasPrimarySelection())
        return;
    const std::optional<QByteArray> bytes =
        MemoClipboard::Take(QClipboard::Selection, PasteFits(*editing_));
    if (!bytes || bytes->isEmpty() || !editing_->PasteAt(pos, *bytes))
        return;
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

bool TMemo::CanPaste() const {
    return MemoClipboard::HasText(QClipboard::Clipboard);
}

// Offers the selection as the primary selection. With an empty one nothing is put, so whatever was
// published before stays available after the selection collapses.
void TMemo::PublishPrimary() {
    const MemoSelection selection = document_.Selection();
    if (selection.Empty() || !MemoClipboard::HasPrimarySelection())
        return;
    if (selection.End() - selection.Start() <= PrimaryCopyLimit) {
        MemoClipboard::Put(QClipboard::Selection,
                           [bytes = document_.SelectedBytes()] { return bytes; });
        return;
    }
    // The request may come after the text area is gone or its text has changed. The QPointer and
    // the revision catch both, and the answer is then empty instead of whatever bytes now lie at
    // the old positions.
    MemoClipboard::Put(QClipboard::Selection, [memo = QPointer<TMemo>(this), selection,
                                               revision = document_.Revision()] {
        if (!memo || memo->document_.Revision() != revision)
            return QByteArray();
        return memo->Buffer().Slice(selection.Start(), selection.End() - selection.Start());
    });
}

// SelectionChanged holds publishing back while the mouse drags; this makes up for it once the
// selection is final.
void TMemo::SelectionSettled() {
    PublishPrimary();
}

// --- selection and edits -----------------------------------------------------

const MemoSelection& TMemo::Selection() const {
    return document_.Selection();
}

// Caret moves come through here too, by way of MoveCaret, but the selection changes that editing_
// makes while typing do not, so they do not seal it. Nothing is scrolled here.
void TMemo::Select(qsizetype anchor, qsizetype caret) {
    editing_->Seal();
    document_.Select(anchor, caret);
}

// Leaves the view where it is, though the caret goes to the end of the text.
void TMemo::SelectAll() {
    motion_->ForgetColumn();
    Select(0, document_.Size());
    PublishPrimary();
}

// The edit reaches Edited through the document's callback, so layout and view already know the new
// text when the caret is brought into view. Refresh comes last to pick up the scrolled position.
// Typing, undo and redo follow the same order.
void TMemo::DeleteSelection() {
    editing_->DeleteSelection();
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

void TMemo::TypeText(const QByteArray& bytes) {
    editing_->Type(bytes);
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

void TMemo::Undo() {
    editing_->Undo();
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

void TMemo::Redo() {
    editing_->Redo();
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

bool TMemo::CanUndo() const {
    return editing_->History().canUndo();
}
bool TMemo::CanRedo() const {
    return editing_->History().canRedo();
}

// Composed text lives in the layout alone: the rows may wrap differently, but the document is
// untouched and no Change is sent.
void TMemo::SetPreedit(MemoPreedit preedit) {
    layout_->SetPreedit(std::move(preedit));
    view_->Relaid();
    repaint_->Whole();
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

// The layout learns of the edit before the view that rests on it. Change goes out last, so its
// receivers find all parts agreeing on the new text; scrolling to the caret is still to come at
// that point.
void TMemo::Edited(const MemoChange& change) {
    layout_->Edited(change);
    view_->Edited(change.pos, change.removed, change.inserted);
    repaint_->Edited(change.pos, change.removed, change.inserted);
    announcer_->Edited(change.pos, change.removedBytes, change.inserted);
    emit Change();
}

void TMemo::SelectionChanged() {
    // Comes before UpdateChanged so that the caret is repainted in its lit phase and stays visible
    // while it moves.
    RestartCaret();
    announcer_->SelectionChanged();
    if (!mouse_->Dragging())
        PublishPrimary();
    UpdateChanged();
}

// With anchor 3 and caret 8, moving to 10 selects 3 to 10 when extending and otherwise leaves an
// empty selection at 10. Vertical moves pass keepColumn, so the column they aim for survives rows
// too short to reach it.
void TMemo::MoveCaret(qsizetype pos, bool extend, bool keepColumn) {
    if (!keepColumn)
        motion_->ForgetColumn();
    Select(extend ? document_.Selection().anchor : pos, pos);
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

void TMemo::PageBy(qsizetype pages, bool extend) {
    // One row of the old page stays in sight: 20 visible rows move by 19. A view of one row or
    // none still moves by 1.
    const qsizetype rows = pages * std::max(1, view_->VisibleRows() - 1);
    const qsizetype target = motion_->Rows(document_.Selection().caret, rows);
    // Scrolling by the same number of rows as the caret moves keeps it at about the same height in
    // the view.
    view_->ScrollRows(rows);
    MoveCaret(target, extend, true);
}

// Carries out one key command. Cases that return have done their own scrolling and repainting or
// need none; the edits that break out share the two calls at the end.
void TMemo::Perform(MemoKey key) {
    const MemoSelection selection = document_.Selection();
    const qsizetype caret = selection.caret;
    // Without extending, Left and Right only drop a selection, going to its edge: from 3 to 8,
    // Left lands on 3 and Right on 8. The other moves start from the caret.
    const bool collapse = !key.extend && !selection.Empty();
    switch (key.action) {
    case MemoAction::CharacterLeft:
        return MoveCaret(collapse ? selection.Start() : motion_->PreviousCharacter(caret),
                         key.extend);
    case MemoAction::CharacterRight:
        return MoveCaret(collapse ? selection.End() : motion_->NextCharacter(caret), key.extend);
    case MemoAction::WordLeft:
        return MoveCaret(motion_->PreviousWord(caret), key.extend);
    case MemoAction::WordRight:
        return MoveCaret(motion_->NextWord(caret), key.extend);
    case MemoAction::RowUp:
        return MoveCaret(motion_->Rows(caret, -1), key.extend, true);
    case MemoAction::RowDown:
        return MoveCaret(motion_->Rows(caret, 1), key.extend, true);
    case MemoAction::RowStart:
        return MoveCaret(motion_->RowStart(caret), key.extend);
    case MemoAction::RowEnd:
        return MoveCaret(motion_->RowEnd(caret), key.extend);
    case MemoAction::TextStart:
        return MoveCaret(0, key.extend);
    case MemoAction::TextEnd:
        return MoveCaret(document_.Size(), key.extend);
    case MemoAction::PageUp:
        return PageBy(-1, key.extend);
    case MemoAction::PageDown:
        return PageBy(1, key.extend);
    case MemoAction::DeleteBackward:
    case MemoAction::DeleteWordBackward:
        editing_->DeleteBackward(key.action == MemoAction::DeleteWordBackward);
        break;
    case MemoAction::DeleteForward:
    case MemoAction::DeleteWordForward:
        editing_->DeleteForward(key.action == MemoAction::DeleteWordForward);
        break;
    case MemoAction::LineBreak:
        editing_->InsertLineBreak();
        break;
    case MemoAction::Undo:
        return Undo();
    case MemoAction::Redo:
        return Redo();
    case MemoAction::Copy:
        return CopyToClipboard();
    case MemoAction::Cut:
        return CutToClipboard();
    case MemoAction::Paste:
        return PasteFromClipboard();
    case MemoAction::SelectAll:
        return SelectAll();
    case MemoAction::ContextMenu:
        return ShowContextMenuAtCaret();
    // Nothing happens, yet keyPressEvent accepts the key, so it does not travel on to the parent
    // widget.
    case MemoAction::Swallow:
        return;
    }
    view_->EnsureVisible(document_.Selection().caret);
    Refresh();
}

// --- view --------------------------------------------------------------------

qsizetype TMemo::PosAt(QPoint point) {
    return document_.Snap(view_->PosAt(point));
}

QRect TMemo::CaretRect() {
    return CaretRectAt(document_.Selection().caret);
}

QRect TMemo::CaretRectAt(qsizetype pos) {
    return view_->CaretRect(pos);
}

qsizetype TMemo::CharacterAt(QPoint point) {
    return document_.Snap(view_->CharacterAt(point));
}

QRect TMemo::CharacterRectAt(qsizetype pos) {
    return view_->CharacterRect(pos);
}

void TMemo::ShowPos(qsizetype pos) {
    view_->EnsureVisible(pos);
    Refresh();
}

// Moves the view alone; the caret keeps its position and may go out of sight.
void TMemo::ScrollRows(qsizetype rows) {
    view_->ScrollRows(rows);
    Refresh();
}

int TMemo::RowHeight() const {
    return layout_->Style().rowHeight;
}

void TMemo::Refresh() {
    scrollBar_->Sync();
    UpdateChanged();
}

// Take hands over what differs from the last call, so its region has to be passed on to the
// viewport at once or that change would stay undrawn.
void TMemo::UpdateChanged() {
    const QRegion changed = repaint_->Take(Marks(), viewport()->rect());
    if (!changed.isEmpty())
        viewport()->update(changed);
}

// Must agree with the state that paintEvent fills from the same fields; otherwise the repainted
// area would not match what is drawn.
MemoMarks TMemo::Marks() const {
    const MemoSelection selection = document_.Selection();
    MemoMarks marks;
    marks.caret = selection.caret;
    marks.selectionStart = selection.Start();
    marks.selectionEnd = selection.End();
    marks.showSelection = showSelection_;
    marks.showCaret = caretOn_ && hasFocus();
    return marks;
}

// Starts a fresh blink with the caret lit. The flash time covers a full cycle, so 1000 ms toggles
// every 500 ms; zero or less means a steady caret. Without focus the caret is off and the timer
// stopped.
void TMemo::RestartCaret() {
    caretOn_ = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (caretOn_ && flash > 0)
        caretBlink_.start(flash / 2, this);
    else
        caretBlink_.stop();
}

// --- events ------------------------------------------------------------------

bool TMemo::event(QEvent* event) {
    // Lives outside the guarded work so that after a failure the event counts as not handled.
    bool handled = false;
    Guarded([&] {
        switch (event->type()) {
        // Accepting this makes Qt deliver the key as an ordinary press instead of triggering a
        // shortcut with the same keys.
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (KeyAction(*key) || TypesText(*key)) {
                key->accept();
                handled = true;
                return;
            }
            break;
        }
        // QWidget would try to move the focus on Tab before keyPressEvent saw it, so both Tab keys
        // are handed over directly.
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                handled = true;
                return;
            }
            break;
        }
        default:
            break;
        }
        handled = QAbstractScrollArea::event(event);
    });
    return handled;
}

bool TMemo::viewportEvent(QEvent* event) {
    // Painting, mouse and wheel events arrive at the viewport, not through event(), and so need a
    // guard of their own.
    bool handled = false;
    Guarded([&] { handled = QAbstractScrollArea::viewportEvent(event); });
    return handled;
}

// Tab and Shift+Tab keep the focus here: the text area is the only tab stop.
bool TMemo::focusNextPrevChild(bool) {
    return true;
}

void TMemo::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const MemoSelection selection = document_.Selection();
    MemoPaintState state;
    state.selectionStart = selection.Start();
    state.selectionEnd = selection.End();
    state.showSelection = showSelection_;
    state.caret = selection.caret;
    state.showCaret = caretOn_ && hasFocus();
    // Each rectangle on its own, clipped to it so that no glyph is drawn twice:
    // the two carets of a step can be far apart.
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        PaintMemo(painter, area, palette(), *view_, *layout_, state);
    }
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The left margin is taken off twice to leave the same space on the right. Width and height
    // are set before Relaid, so the view works from the new measures.
    layout_->SetWidth(viewport()->width() - 2 * MemoStyle::MarginLeft);
    view_->SetHeight(viewport()->height());
    view_->Relaid();
    repaint_->Whole();
    scrollBar_->Sync();
}

void TMemo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_->SetFont(font());
        view_->Relaid();
        repaint_->Whole();
        Refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        // Colours do not affect the rows, so the layout stays and only the drawing is renewed.
        viewport()->update();
    }
}

// Commands go before text, so a key that has both acts as a command. A key that is neither is
// ignored and goes on to the parent.
void TMemo::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<MemoKey> key = KeyAction(*event)) {
        Perform(*key);
        event->accept();
        return;
    }
    if (TypesText(*event)) {
        TypeText(DisplayCharset::EncodeForDocument(event->text()));
        event->accept();
        return;
    }
    event->ignore();
}

void TMemo::mousePressEvent(QMouseEvent* event) {
    // Text still being composed has to enter at the old caret, before the press moves it.
    QGuiApplication::inputMethod()->commit();
    mouse_->Press(*event);
    Refresh();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    mouse_->DoubleClick(*event);
    Refresh();
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    // No Refresh is needed: the mouse helper works through MemoHost, whose selecting and scrolling
    // calls see to their own repainting.
    mouse_->Move(*event);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    mouse_->Release(*event);
}

void TMemo::wheelEvent(QWheelEvent* event) {
    // Fine-grained wheels send parts of a notch, which add up here: three deltas of 50 make 150,
    // giving one notch and leaving 30. Division rounds toward zero, so scrolling the other way
    // leaves -30.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / WheelStep;
    wheelRemainder_ -= notches * WheelStep;
    if (notches != 0)
        ScrollRows(-qsizetype(notches) * QApplication::wheelScrollLines());
    // Accepted even when no full notch was reached, so the parent does not scroll in the meantime.
    event->accept();
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    showSelection_ = true;
    RestartCaret();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a while, so the selection it acts
    // on stays visible.
    if (event->reason() != Qt::PopupFocusReason)
        showSelection_ = false;
    RestartCaret();
    viewport()->update();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened by key belongs at the caret, not at the position in the event.
    if (event->reason() == QContextMenuEvent::Keyboard)
        return ShowContextMenuAtCaret();
    setFocus(Qt::MouseFocusReason);
    ShowMemoContextMenu(*this, event->globalPos());
}

void TMemo::ShowContextMenuAtCaret() {
    setFocus(Qt::OtherFocusReason);
    const QRect caret = CaretRect();
    // A null caret rectangle puts the menu at the viewport's top left corner.
    ShowMemoContextMenu(*this,
                        viewport()->mapToGlobal(caret.isNull() ? QPoint() : caret.bottomLeft()));
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    HandleInputMethod(*this, *event);
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The cast is needed because the host's position queries, such as CaretRect, are not const.
    return QueryInputMethod(const_cast<TMemo&>(*this), query);
}

void TMemo::timerEvent(QTimerEvent* event) {
    // Timers other than the blink belong to the base class.
    if (event->timerId() != caretBlink_.timerId())
        return QAbstractScrollArea::timerEvent(event);
    caretOn_ = !caretOn_;
    // The caret is drawn as exactly this rectangle.
    viewport()->update(CaretRect());
}
