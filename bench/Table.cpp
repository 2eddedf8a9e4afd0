/*
 * Turns lists of run figures into rows of ready-made text and prints them as one table with
 * aligned columns. The Add methods reduce runs with Median and Spread, format them and append a
 * row; nothing is printed until Print, which needs all rows to find the column widths. A negative
 * figure marks a failure throughout, and it spreads: one failed run fails the median, and with it
 * the spread and the ratio.
 */
#include "Table.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Columns = 6;

// Units are decimal, not powers of 1024: 1234567 bytes give "1.2 MB" and 2.5e9 give "2.50 GB". A
// negative size is not treated as failed here, so callers check first.
QString FormatBytes(double bytes) {
    return bytes >= 1e9   ? QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 2)
           : bytes >= 1e6 ? QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1)
                          : QStringLiteral("%1 kB").arg(bytes / 1e3, 0, 'f', 1);
}

QString Ratio(double figure, double reference) {
    // A failed figure, or a reference that failed or is zero, gives "-" instead of a meaningless
    // quotient; 30 against 20 gives "1.50x".
    return figure >= 0 && reference > 0 ? QStringLiteral("%1x").arg(figure / reference, 0, 'f', 2)
                                        : QStringLiteral("-");
}

// "min-max of n"; "-" when a run failed or there is none.
QString Spread(const Runs& runs, const std::function<QString(double)>& format) {
    // Median is negative as soon as one run is, so low and high below are never failures.
    if (runs.empty() || Median(runs) < 0)
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    return QStringLiteral("%1-%2 of %3").arg(format(*low), format(*high)).arg(runs.size());
}

} // namespace

// Taken by value because it is sorted here; the caller's runs keep their order.
double Median(Runs runs) {
    if (runs.empty() || *std::min_element(runs.begin(), runs.end()) < 0)
        return -1;
    std::sort(runs.begin(), runs.end());
    const size_t middle = runs.size() / 2;
    // An even count averages the two in the middle: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    return runs.size() % 2 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
}

bool Chosen(const QString& name, const QStringList& only) {
    // A plain, case-sensitive substring test, with no patterns.
    return only.isEmpty() || std::any_of(only.begin(), only.end(), [&name](const QString& text) {
               return name.contains(text);
           });
}

QString FormatTime(double ms) {
    if (ms < 0) {
        return QStringLiteral("failed");
    }
    // Digits shrink as the figure grows: 9.876 gives "9.88 ms", 12.34 gives "12.3 ms" and 1234
    // gives "1.23 s".
    return ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 2)
                      : QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1);
}

void Table::AddTime(const QString& name, const Runs& ms, const Runs& referenceMs,
                    const QString& reference, const QString& target) {
    const double median = Median(ms);
    const double referenceMedian = Median(referenceMs);
    // Without a reference name both the reference and the ratio show "-", and referenceMs goes
    // unused in the row.
    const QString referenceText =
        reference.isEmpty() ? QStringLiteral("-")
                            : QStringLiteral("%1 (%2)").arg(FormatTime(referenceMedian), reference);
    rows_.push_back({name, FormatTime(median), Spread(ms, FormatTime), referenceText,
                     reference.isEmpty() ? QStringLiteral("-") : Ratio(median, referenceMedian),
                     target});
}

void Table::AddVersus(const QString& name, const Runs& figures, const Runs& other,
                      const QString& otherName, const QString& note, bool bytes) {
    // One formatter for both units. It catches failures itself because FormatBytes does not.
    const std::function<QString(double)> format = [bytes](double value) {
        return value < 0 ? QStringLiteral("failed")
               : bytes   ? FormatBytes(value)
                         : FormatTime(value);
    };
    const double median = Median(figures);
    const double otherMedian = Median(other);
    const QString otherText =
        note.isEmpty() ? QStringLiteral("%1 [%2]").arg(format(otherMedian), Spread(other, format))
                       : note;
    rows_.push_back({name, format(median), Spread(figures, format),
                     QStringLiteral("%1 (%2)").arg(otherText, otherName),
                     note.isEmpty() ? Ratio(median, otherMedian) : QStringLiteral("-"), QString()});
}

void Table::AddMemory(const QString& name, const Runs& bytes, double fileBytes,
                      const QString& target) {
    const double median = Median(bytes);
    // A failed median is caught here before FormatBytes sees it; Ratio turns it into "-" by
    // itself.
    rows_.push_back({name, median < 0 ? QStringLiteral("failed") : FormatBytes(median),
                     Spread(bytes, FormatBytes),
                     QStringLiteral("%1 (file size)").arg(FormatBytes(fileBytes)),
                     Ratio(median, fileBytes), target});
}

void Table::AddNote(const QString& name, const QString& why) {
    rows_.push_back({name, QStringLiteral("skipped"), QString(), why, QString(), QString()});
}

void Table::Print() const {
    const Row header{QStringLiteral("case"),   QStringLiteral("median"),
                     QStringLiteral("spread"), QStringLiteral("reference"),
                     QStringLiteral("ratio"),  QStringLiteral("target")};
    // Filled by measure and read by print, both of which capture it by reference, so every row has
    // to be measured before the first is printed.
    qsizetype widths[Columns] = {};
    auto cells = [](const Row& row) {
        return std::vector<QString>{row.name,      row.figure, row.spread,
                                    row.reference, row.ratio,  row.target};
    };
    auto measure = [&](const Row& row) {
        const std::vector<QString> texts = cells(row);
        for (int i = 0; i < Columns; ++i) {
            widths[i] = std::max(widths[i], texts[size_t(i)].size());
        }
    };
    auto print = [&](const Row& row) {
        const std::vector<QString> texts = cells(row);
        QString line = QStringLiteral("|");
        for (int i = 0; i < Columns; ++i) {
            // Median and ratio are the columns set to the right.
            const bool number = i == 1 || i == 4;
            // A positive field width pads on the left and a negative one on the right.
            line += QStringLiteral(" %1 |").arg(texts[size_t(i)], number ? widths[i] : -widths[i]);
        }
        std::printf("%s\n", line.toUtf8().constData());
    };
    measure(header);
    std::for_each(rows_.begin(), rows_.end(), measure);
    print(header);
    QString rule = QStringLiteral("|");
    for (qsizetype width : widths) {
        // Two more than the width, for the blanks print puts around each cell.
        rule += QString(width + 2, QLatin1Char('-')) + QLatin1Char('|');
    }
    std::printf("%s\n", rule.toUtf8().constData());
    std::for_each(rows_.begin(), rows_.end(), print);
    std::fflush(stdout);
}
