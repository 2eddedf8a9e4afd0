#pragma once

#include "document/text/MemoDocument.h"

#include <QByteArray>

class MemoHost;

// Tells assistive technology of text, caret and selection changes as Qt's
// own text widgets do, in their order: the text's change, then the caret's
// move, then the selection's change (a collapse too).
class MemoAnnouncer {
public:
    // Texts are announced up to this many bytes or characters: a larger
    // change is told with its place and its first Cap characters, so that a
    // replaced gigabyte costs no more than a megabyte.
    static constexpr qsizetype Cap = 1024 * 1024;

    explicit MemoAnnouncer(MemoHost& memo) : memo_(memo) {}

    // removed: the first removed bytes, as many as Cap.
    void Edited(qsizetype pos, const QByteArray& removed, qsizetype inserted);
    // The whole text was replaced; it had removedUnits characters.
    void Replaced(qsizetype removedUnits);
    // After every change of the selection or the text.
    void SelectionChanged();

private:
    MemoHost& memo_;
    MemoSelection announced_;
    // The text changed under the caret, so its offset is told again.
    bool caretDue_ = false;
};
