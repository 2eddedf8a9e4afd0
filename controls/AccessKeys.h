#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One item of a menu level as the access-key assignment sees it.
struct MenuCaption {
    QString caption;
    bool visible = true;
};

// The captions of one menu level, in menu order, each with an access key
// ("&" before one character) where one can be found. Keys are the digits and
// the letters A to Z, each used once per level; marks already present are
// kept unless an earlier item took the same key. Separators ("-"), empty
// captions and invisible items come back unchanged and take no key.
QStringList AssignAccessKeys(const QList<MenuCaption>& items);

// The caption as shown, without its access-key mark; "&&" is one "&".
QString WithoutAccessKey(const QString& caption);
