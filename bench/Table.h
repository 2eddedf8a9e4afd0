#pragma once

#include <QString>
#include <vector>

// The one table the suite prints: each case with its figure, the reference
// measured in the same run, their ratio and the target.
class Table {
public:
    // A figure in milliseconds against a reference in milliseconds.
    void AddTime(const QString& name, double ms, double referenceMs, const QString& reference,
                 const QString& target);
    // A size in bytes against the file size.
    void AddMemory(const QString& name, double bytes, double fileBytes, const QString& target);
    // A case that could not be measured, and why.
    void AddNote(const QString& name, const QString& why);

    void Print() const;

private:
    struct Row {
        QString name, figure, reference, ratio, target;
    };
    std::vector<Row> rows_;
};

// "12.3 ms", "1.23 s"; "failed" for a negative time.
QString FormatTime(double ms);
