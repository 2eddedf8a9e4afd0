#pragma once

#include <QByteArray>
#include <sys/types.h>

// The hidden files beside a target that saves write its new content to:
// ".name.pero-k3X9qa", the random part after a fixed start that belongs to
// that target alone. A name too long for the folder is cut and followed by a
// digest of the whole name, so the start always fits and stays its own.

// The folder and the start of the target's temporary names: the whole path
// but the random part.
QByteArray TemporaryPrefix(const QByteArray& target);
// A fresh random name with that start.
QByteArray TemporaryName(const QByteArray& prefix);
// Removes what saves of the target that were killed left behind: regular
// files with that start and a random part, of the target's owner, with no
// other name, that no one holds locked. A save locks its temporary file as
// soon as it has made it and then makes sure the name is still its file, so
// one removed in between is given up, never written in vain. Anything in
// doubt stays: where locks cannot be taken, nothing is removed.
void RemoveLeftTemporaries(const QByteArray& prefix, uid_t owner);
