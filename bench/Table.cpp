#include "Table.h"

#include <algorithm>
#include <cstdio>

namespace {

QString FormatBytes(double bytes) {
    return bytes >= 1e9   ? QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 2)
           : bytes >= 1e6 ? QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1)
                          : QStringLiteral("%1 kB").arg(bytes / 1e3, 0, 'f', 1);
}

QString Ratio(double figure, double reference) {
    return figure >= 0 && reference > 0 ? QStringLiteral("%1x").arg(figure / reference, 0, 'f', 2)
                                        : QStringLiteral("-");
}

} // namespace

QString FormatTime(double ms) {
    if (ms < 0) {
        return QStringLiteral("failed");
    }
    return ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 2)
                      : QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1);
}

void Table::AddTime(const QString& name, double ms, double referenceMs, const QString& reference,
                    const QString& target) {
    const QString referenceText =
        reference.isEmpty() ? QStringLiteral("-")
                            : QStringLiteral("%1 (%2)").arg(FormatTime(referenceMs), reference);
    rows_.push_back({name, FormatTime(ms), referenceText,
                     reference.isEmpty() ? QStringLiteral("-") : Ratio(ms, referenceMs), target});
}

void Table::AddMemory(const QString& name, double bytes, double fileBytes, const QString& target) {
    rows_.push_back({name, bytes < 0 ? QStringLiteral("failed") : FormatBytes(bytes),
                     QStringLiteral("%1 (file size)").arg(FormatBytes(fileBytes)),
                     Ratio(bytes, fileBytes), target});
}

void Table::AddNote(const QString& name, const QString& why) {
    rows_.push_back({name, QStringLiteral("skipped"), why, QString(), QString()});
}

void Table::Print() const {
    const Row header{QStringLiteral("case"), QStringLiteral("figure"), QStringLiteral("reference"),
                     QStringLiteral("ratio"), QStringLiteral("target")};
    qsizetype widths[5] = {};
    auto measure = [&widths](const Row& row) {
        const QString* cells[] = {&row.name, &row.figure, &row.reference, &row.ratio, &row.target};
        for (int i = 0; i < 5; ++i) {
            widths[i] = std::max(widths[i], cells[i]->size());
        }
    };
    auto print = [&widths](const Row& row) {
        const QString cells[] = {row.name, row.figure, row.reference, row.ratio, row.target};
        QString line = QStringLiteral("|");
        for (int i = 0; i < 5; ++i) {
            line +=
                QStringLiteral(" %1 |").arg(cells[i], i == 1 || i == 3 ? widths[i] : -widths[i]);
        }
        std::printf("%s\n", line.toUtf8().constData());
    };
    measure(header);
    std::for_each(rows_.begin(), rows_.end(), measure);
    print(header);
    QString rule = QStringLiteral("|");
    for (qsizetype width : widths) {
        rule += QString(width + 2, QLatin1Char('-')) + QLatin1Char('|');
    }
    std::printf("%s\n", rule.toUtf8().constData());
    std::for_each(rows_.begin(), rows_.end(), print);
    std::fflush(stdout);
}
