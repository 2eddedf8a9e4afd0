#pragma once

#include "document/FailureGuard.h"
#include "document/input/MemoHost.h"
#include "document/text/MemoDocument.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

class QAccessibleInterface;
class TMemoStrings;
class MemoView;
class MemoEditing;
class MemoMouse;
class MemoScrollBar;
class MemoRepaint;
struct MemoMarks;
class MemoAnnouncer;
struct MemoKey;

// The text area: a multi-line editor whose document is bytes. It coordinates
// its parts: the document, the layout of visible rows, caret motion, undoable
// edits, the clipboard, the mouse and the input method. The input helpers
// reach it only as their MemoHost.
class TMemo final : public QAbstractScrollArea, private MemoHost {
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
    void CopyToClipboard() override;
    void CutToClipboard() override;
    void PasteFromClipboard() override;

    qsizetype TextLength() const;
    // Whether this many more bytes can be taken for the text without
    // exhausting memory.
    bool CanTake(qint64 bytes) const;
    // Takes the bytes up to the first NUL as the whole text: caret at the
    // start, view at the first line, undo emptied. False when refused (the
    // memory for its line index could not be had); the old text stays. The
    // caller announces the change.
    bool SetText(QByteArray text);
    // Takes a text that Buffer().Index cut and that holds no NUL.
    void SetText(IndexedText text);
    // Drawing off and on; switching it on repaints in full.
    void SetRedraw(bool on);

    const MemoSelection& Selection() const override;
    void Select(qsizetype anchor, qsizetype caret) override;
    void TypeText(const QByteArray& bytes) override;
    void Undo() override;
    bool CanUndo() const override;
    bool CanPaste() const override;

    // The view, in viewport coordinates.
    qsizetype PosAt(QPoint point) override;
    QRect CaretRect() override;
    QRect CaretRectAt(qsizetype pos) override;
    qsizetype CharacterAt(QPoint point) override;
    QRect CharacterRectAt(qsizetype pos) override;
    int RowHeight() const override;
    MemoLayout& Layout() override { return *layout_; }
    const TextBuffer& Buffer() const override { return document_.Buffer(); }

    // Runs work so that a failure goes to the failure handler and never
    // unwinds through Qt; without a handler it is logged.
    void Guarded(const std::function<void()>& work) override;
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
    // The rest of MemoHost, for the input helpers alone.
    const MemoOffsets& Offsets() const override { return *offsets_; }
    void SelectAll() override;
    void SelectionSettled() override;
    void DeleteSelection() override;
    void Redo() override;
    bool CanRedo() const override;
    void PastePrimaryAt(qsizetype pos) override;
    void SetPreedit(MemoPreedit preedit) override;
    void ShowPos(qsizetype pos) override;
    void ScrollRows(qsizetype rows) override;
    MemoMotion& Motion() override { return *motion_; }
    QWidget& Widget() override { return *this; }
    QWidget& Viewport() override { return *viewport(); }

    // Qt asks for each widget's accessible face by the name of its class.
    static QAccessibleInterface* AccessibleOf(const QString& className, QObject* object);

    void Perform(MemoKey key);
    void MoveCaret(qsizetype pos, bool extend, bool keepColumn = false);
    void PageBy(qsizetype pages, bool extend);
    // The edit menu below the caret, as the keyboard opens it.
    void ShowContextMenuAtCaret();
    void Edited(const MemoChange& change);
    void TextReplaced(qsizetype removedUnits);
    void SelectionChanged();
    void PublishPrimary();
    void Refresh();
    // Repaints what changed since the last repaint was asked for.
    void UpdateChanged();
    MemoMarks Marks() const;
    void RestartCaret();

    std::unique_ptr<TMemoStrings> lines_;
    MemoDocument document_;
    std::unique_ptr<MemoLayout> layout_;
    std::unique_ptr<MemoView> view_;
    std::unique_ptr<MemoMotion> motion_;
    std::unique_ptr<MemoEditing> editing_;
    std::unique_ptr<MemoMouse> mouse_;
    std::unique_ptr<MemoOffsets> offsets_;
    std::unique_ptr<MemoAnnouncer> announcer_;
    std::unique_ptr<MemoScrollBar> scrollBar_;
    std::unique_ptr<MemoRepaint> repaint_;
    FailureHandler failureHandler_;
    bool showSelection_ = false;
    bool caretOn_ = false;
    int wheelRemainder_ = 0;
    QBasicTimer caretBlink_;
};
