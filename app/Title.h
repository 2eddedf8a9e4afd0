#pragma once

#include <QString>

// The application title made from the running program's file name: the part
// after the last '/', cut at its first '.', lower-cased from the second
// character on.
QString TitleFromModulePath(const QByteArray& modulePath);

// The path of the running executable as the system reports it.
QByteArray ModulePath();
