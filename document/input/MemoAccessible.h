#pragma once

#include <QAccessibleWidget>

class MemoHost;

// What screen readers see of the text area: its text, caret and selection.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoAccessible(MemoHost& memo);

    // Installs the factory Qt asks for the text area's accessible face, once
    // for every text area.
    static void Install(QAccessible::InterfaceFactory factory);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    // Read from the lines around the offset, not from the whole text.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;

private:
    MemoHost& Memo() const { return memo_; }
    // What one of the three reads finds in a stretch of text.
    using Read = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                       int*) const;
    bool OutsideText(int offset, int* startOffset, int* endOffset) const;
    QString ReadAround(Read read, int offset, QAccessible::TextBoundaryType boundaryType,
                       int* startOffset, int* endOffset) const;

    MemoHost& memo_;
};
