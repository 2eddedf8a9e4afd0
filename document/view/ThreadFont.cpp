#include "document/view/ThreadFont.h"

QFont ThreadFont(const QFont& font) {
    QFont copy = font;
    // A change detaches the copy; a field set to another value and back
    // leaves the font as it was.
    const qreal spacing = font.wordSpacing();
    copy.setWordSpacing(spacing + 1);
    copy.setWordSpacing(spacing);
    return copy;
}
