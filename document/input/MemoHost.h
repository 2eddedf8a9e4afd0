#pragma once

#include "document/text/MemoDocument.h"
#include "document/view/MemoPreedit.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <functional>

class MemoLayout;
class MemoMotion;
class MemoOffsets;
class QWidget;

// The text area as keys, mouse, menu, input method and screen readers see
// it: all they may read of it and do to it. Every change goes through here,
// so that the text area keeps its view and scroll bar in step.
class MemoHost {
public:
    // The text and the selection.
    virtual const TextBuffer& Buffer() const = 0;
    virtual const MemoOffsets& Offsets() const = 0;
    virtual const MemoSelection& Selection() const = 0;
    virtual void Select(qsizetype anchor, qsizetype caret) = 0;
    virtual void SelectAll() = 0;
    // A mouse selection is complete: it becomes the primary selection.
    virtual void SelectionSettled() = 0;

    // Edits, each undoable, and the clipboard.
    virtual void TypeText(const QByteArray& bytes) = 0;
    virtual void DeleteSelection() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual void CopyToClipboard() = 0;
    virtual void CutToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    virtual bool CanPaste() const = 0;
    virtual void PastePrimaryAt(qsizetype pos) = 0;
    virtual void SetPreedit(MemoPreedit preedit) = 0;

    // The view, in viewport coordinates.
    virtual qsizetype PosAt(QPoint point) = 0;
    virtual QRect CaretRect() = 0;
    virtual QRect CaretRectAt(qsizetype pos) = 0;
    // The character drawn under a point, and the box of the one at pos.
    virtual qsizetype CharacterAt(QPoint point) = 0;
    virtual QRect CharacterRectAt(qsizetype pos) = 0;
    // Scrolls so that pos is visible.
    virtual void ShowPos(qsizetype pos) = 0;
    virtual void ScrollRows(qsizetype rows) = 0;
    virtual int RowHeight() const = 0;
    virtual MemoLayout& Layout() = 0;
    virtual MemoMotion& Motion() = 0;

    // The widget itself, for events, menus and its font; and the one the
    // text is drawn in.
    virtual QWidget& Widget() = 0;
    virtual QWidget& Viewport() = 0;
    // Runs work so that a failure never unwinds through Qt.
    virtual void Guarded(const std::function<void()>& work) = 0;

protected:
    ~MemoHost() = default;
};
