#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// Text being composed by an input method, shown at the caret before it is
// committed.
struct MemoPreedit {
    qsizetype pos = 0;
    QString text;
    QList<QTextLayout::FormatRange> formats;
    int cursor = 0;

    bool Active() const { return !text.isEmpty(); }
};
