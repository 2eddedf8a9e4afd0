#pragma once

#include "document/FailureGuard.h"
#include "document/input/MemoKeys.h"
#include "document/text/MemoDocument.h"
#include "document/view/MemoSpanLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

class TMemoStrings;
class MemoLayout;
class MemoView;
class MemoMotion;
class MemoEditing;
class MemoMouse;
class MemoOffsets;
class MemoScrollBar;

// The text area: a multi-line editor whose document is bytes. It coordinates
// its parts: the document, the layout of visible rows, caret motion, undoable
// edits, the clipboard, the mouse and the input method.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // The whole-text line list, owned by the text area.
    TMemoStrings* Lines() const { return lines_.get(); }

    // Empties the whole text; undo cannot bring it back.
    void Clear();
    // With nothing selected copy and cut do nothing; without clipboard text
    // paste does nothing.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    qsizetype TextLength() const;
    // The whole text, made contiguous; valid until the next change.
    QByteArrayView Text();
    // Whether a text of this many bytes can be taken without exhausting memory.
    bool CanHold(qsizetype bytes) const;
    // Takes the bytes up to the first NUL as the whole text: caret at the
    // start, view at the first line, undo emptied. False when refused (the
    // memory for its line index could not be had); the old text stays. The
    // caller announces the change.
    bool SetText(QByteArray text);
    // Takes a text that Buffer().Index cut and that holds no NUL.
    void SetText(IndexedText text);
    // Drawing off and on; switching it on repaints in full.
    void SetRedraw(bool on);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Selection and editing, as keys, mouse, menu and input method use them.
    const MemoSelection& Selection() const;
    void Select(qsizetype anchor, qsizetype caret);
    void SelectAll();
    void DeleteSelection();
    void TypeText(const QByteArray& bytes);
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    bool CanPaste() const;
    void PastePrimaryAt(qsizetype pos);
    // A mouse selection is complete: it becomes the primary selection.
    void SelectionSettled();
    void SetPreedit(MemoPreedit preedit);

    // The view, in viewport coordinates.
    qsizetype PosAt(QPoint point);
    QRect CaretRect();
    QRect CaretRectAt(qsizetype pos);
    // Scrolls so that pos is visible.
    void ShowPos(qsizetype pos);
    const MemoOffsets& Offsets() const { return *offsets_; }
    void ScrollRows(qsizetype rows);
    int RowHeight() const;
    MemoMotion& Motion() { return *motion_; }
    MemoLayout& Layout() { return *layout_; }
    const TextBuffer& Buffer() const { return document_.Buffer(); }

    // Runs work so that a failure goes to the failure handler and never
    // unwinds through Qt. Without a handler a failure is logged.
    void Guarded(const std::function<void()>& work);
    void SetFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

signals:
    void Change();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Perform(MemoKey key);
    void MoveCaret(qsizetype pos, bool extend, bool keepColumn = false);
    void PageBy(qsizetype pages, bool extend);
    void Edited(const MemoChange& change);
    void TextReplaced();
    void SelectionChanged();
    void PublishPrimary();
    void Refresh();
    void RestartCaret();

    std::unique_ptr<TMemoStrings> lines_;
    MemoDocument document_;
    std::unique_ptr<MemoLayout> layout_;
    std::unique_ptr<MemoView> view_;
    std::unique_ptr<MemoMotion> motion_;
    std::unique_ptr<MemoEditing> editing_;
    std::unique_ptr<MemoMouse> mouse_;
    std::unique_ptr<MemoOffsets> offsets_;
    std::unique_ptr<MemoScrollBar> scrollBar_;
    FailureHandler failureHandler_;
    bool modified_ = false;
    bool showSelection_ = false;
    bool caretOn_ = false;
    int wheelRemainder_ = 0;
    QBasicTimer caretBlink_;
};
