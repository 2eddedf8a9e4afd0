#include "controls/TImageList.h"

// The images are compiled in as XPM arrays: decoding them directly skips the
// image reader, which would look up file types and image plugins first.
#include "resources/toolbar/00-new.xpm"
#include "resources/toolbar/01-open.xpm"
#include "resources/toolbar/02-save.xpm"
#include "resources/toolbar/03-print.xpm"
#include "resources/toolbar/04-undo.xpm"
#include "resources/toolbar/05-cut.xpm"
#include "resources/toolbar/06-copy.xpm"
#include "resources/toolbar/07-paste.xpm"
#include "resources/toolbar/08-bold.xpm"
#include "resources/toolbar/09-italic.xpm"
#include "resources/toolbar/10-underline.xpm"
#include "resources/toolbar/11-align-left.xpm"
#include "resources/toolbar/12-align-centre.xpm"
#include "resources/toolbar/13-align-right.xpm"
#include "resources/toolbar/14-bullets.xpm"
#include "resources/toolbar/15-empty.xpm"

namespace {
const char* const* const Images[] = {
    new_xpm,          open_xpm,        save_xpm,    print_xpm,  undo_xpm,      cut_xpm,
    copy_xpm,         paste_xpm,       bold_xpm,    italic_xpm, underline_xpm, align_left_xpm,
    align_centre_xpm, align_right_xpm, bullets_xpm, empty_xpm,
};
} // namespace

TImageList::TImageList(QObject* owner) : QObject(owner) {
    for (const char* const* image : Images)
        images_.append(QPixmap(image));
}

QPixmap TImageList::Image(qsizetype index) const {
    return index >= 0 && index < images_.size() ? images_[index] : QPixmap();
}
