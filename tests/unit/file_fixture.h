#pragma once

// Small helpers for tests that work on real files.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline QByteArray Local(const QString& path) {
    return QFile::encodeName(path);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
