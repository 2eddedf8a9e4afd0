#pragma once

#include <QFont>

// A copy of the font that shares no state with the original. A font looks
// up its engines lazily and caches them in state its copies share, while the
// engines themselves belong to the thread that found them: a thread that lays
// out text beside another needs a font of its own.
QFont ThreadFont(const QFont& font);
