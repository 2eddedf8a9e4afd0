#include "controls/AccessKeys.h"

#include <algorithm>
#include <bitset>

namespace {
const QString Candidates = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");
using UsedKeys = std::bitset<36>;

// Index of the key a character stands for, or -1. Only a to z are
// upper-cased, so accented letters never become keys.
int KeyIndex(QChar c) {
    if (c >= u'a' && c <= u'z')
        c = QChar(c.unicode() - u'a' + u'A');
    return int(Candidates.indexOf(c));
}

bool TakesPart(const MenuCaption& item) {
    return item.visible && !item.caption.isEmpty() && item.caption != u"-";
}

// Position of the character marked by the last single "&", or -1; "&&" is a
// literal ampersand.
qsizetype MarkedPosition(const QString& caption) {
    qsizetype marked = -1;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            marked = i + 1;
        ++i;
    }
    return marked;
}

} // namespace

QString WithoutAccessKey(const QString& caption) {
    QString result;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            if (caption[i + 1] != u'&')
                continue;
            result += caption[i++];
        }
        result += caption[i];
    }
    return result;
}

namespace {
// Position of the first character whose key is still free, or -1.
qsizetype FirstFreePosition(const QString& caption, const UsedKeys& used) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            ++i;
            continue;
        }
        const int key = KeyIndex(caption[i]);
        if (key >= 0 && !used[key])
            return i;
    }
    return -1;
}

struct Pass {
    QStringList captions;
    int given = 0;
    QList<int> failed;
};

// Gives each item of order, in turn, the first free key of its caption.
Pass GiveFreeKeys(QStringList captions, UsedKeys used, const QList<int>& order) {
    Pass pass;
    for (const int item : order) {
        const qsizetype position = FirstFreePosition(captions[item], used);
        if (position < 0) {
            pass.failed.append(item);
            continue;
        }
        used.set(KeyIndex(captions[item][position]));
        captions[item].insert(position, u'&');
        ++pass.given;
    }
    pass.captions = std::move(captions);
    return pass;
}

// The items that failed last time first, then the others, each in menu order.
QList<int> RetryOrder(const QList<int>& keyless, QList<int> failed) {
    std::sort(failed.begin(), failed.end());
    QList<int> order = failed;
    for (const int item : keyless)
        if (!failed.contains(item))
            order.append(item);
    return order;
}
} // namespace

QStringList AssignAccessKeys(const QList<MenuCaption>& items) {
    QStringList captions;
    for (const MenuCaption& item : items)
        captions.append(item.caption);

    UsedKeys used;
    QList<int> keyless;
    for (int i = 0; i < items.size(); ++i) {
        if (!TakesPart(items[i]))
            continue;
        const qsizetype marked = MarkedPosition(captions[i]);
        if (marked < 0) {
            keyless.append(i);
            continue;
        }
        const int key = KeyIndex(captions[i][marked]);
        if (key < 0)
            continue;
        if (used[key]) {
            captions[i] = WithoutAccessKey(captions[i]);
            keyless.append(i);
        } else {
            used.set(key);
        }
    }

    Pass best = GiveFreeKeys(captions, used, keyless);
    Pass last = best;
    for (qsizetype retry = 0; retry < keyless.size() && !last.failed.isEmpty(); ++retry) {
        last = GiveFreeKeys(captions, used, RetryOrder(keyless, last.failed));
        if (last.given > best.given)
            best = last;
    }
    return best.captions;
}
