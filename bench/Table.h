#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The figures of one case, one per run; a negative one is a failed run.
using Runs = std::vector<double>;

// The one table the suite prints: each case with the median of its runs and
// their spread, the reference measured in the same runs, the ratio of the
// medians and the target.
class Table {
public:
    // Figures in milliseconds against a reference in milliseconds.
    void AddTime(const QString& name, const Runs& ms, const Runs& referenceMs,
                 const QString& reference, const QString& target);
    // Figures against another program's from the same rounds, each with its
    // spread; sizes in bytes when bytes, else milliseconds. note stands in for
    // the other's figures when it has none.
    void AddVersus(const QString& name, const Runs& figures, const Runs& other,
                   const QString& otherName, const QString& note, bool bytes);
    // Sizes in bytes against the file size.
    void AddMemory(const QString& name, const Runs& bytes, double fileBytes, const QString& target);
    // A case that could not be measured, and why.
    void AddNote(const QString& name, const QString& why);

    void Print() const;

private:
    struct Row {
        QString name, figure, spread, reference, ratio, target;
    };
    std::vector<Row> rows_;
};

// The middle run, or -1 when there is none or any run failed.
double Median(Runs runs);

// Whether a case of that name is to run: only is empty or one of its texts is
// in the name.
bool Chosen(const QString& name, const QStringList& only);

// "12.3 ms", "1.23 s"; "failed" for a negative time.
QString FormatTime(double ms);
