#include "document/TMemo.h"

#include "document/TMemoStrings.h"

TMemo::TMemo(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(std::make_unique<TMemoStrings>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(0, 0);
}

TMemo::~TMemo() = default;

void TMemo::Clear() { text_.clear(); }
void TMemo::CopyToClipboard() {}
void TMemo::CutToClipboard() {}
void TMemo::PasteFromClipboard() {}
qsizetype TMemo::TextLength() const { return text_.size(); }
QByteArrayView TMemo::Text() { return text_; }
bool TMemo::CanHold(qsizetype) const { return true; }

bool TMemo::SetText(QByteArray text) {
    text_ = std::move(text);
    return true;
}

void TMemo::SetRedraw(bool on) { setUpdatesEnabled(on); }
