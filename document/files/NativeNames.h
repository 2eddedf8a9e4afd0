#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// File names are bytes. Qt shows them decoded, with U+FFFD for each byte
// that does not decode, and its own listing leaves out every name that does
// not decode. These find the bytes of a name as shown.

// The bytes of path as the system names it. A part of the path shown with
// U+FFFD that does not exist so encoded stands for the one entry of its
// folder that is shown so, where there is exactly one; otherwise the path
// is encoded as it stands, as the name of a new file is.
QByteArray NativeName(const QString& path);

// The entries of folder that are not folders and whose names do not decode,
// which Qt's listing leaves out; names beginning with a dot only with
// hidden.
QList<QByteArray> UndecodableEntries(const QByteArray& folder, bool hidden);
