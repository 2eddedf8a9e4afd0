#include "controls/TImageList.h"

namespace {
const char* const ImageFiles[] = {
    ":/toolbar/00-new.xpm",          ":/toolbar/01-open.xpm",        ":/toolbar/02-save.xpm",
    ":/toolbar/03-print.xpm",        ":/toolbar/04-undo.xpm",        ":/toolbar/05-cut.xpm",
    ":/toolbar/06-copy.xpm",         ":/toolbar/07-paste.xpm",       ":/toolbar/08-bold.xpm",
    ":/toolbar/09-italic.xpm",       ":/toolbar/10-underline.xpm",   ":/toolbar/11-align-left.xpm",
    ":/toolbar/12-align-centre.xpm", ":/toolbar/13-align-right.xpm", ":/toolbar/14-bullets.xpm",
    ":/toolbar/15-empty.xpm",
};
} // namespace

// The images live in a static library, whose resource initialiser the
// linker would otherwise drop.
static void RegisterToolbarResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(toolbar);
        return true;
    }();
    Q_UNUSED(registered);
}

TImageList::TImageList(QObject* owner) : QObject(owner) {
    RegisterToolbarResources();
    for (const char* file : ImageFiles)
        images_.append(QPixmap(QString::fromLatin1(file)));
}

QPixmap TImageList::Image(qsizetype index) const {
    return index >= 0 && index < images_.size() ? images_[index] : QPixmap();
}
