#include "document/TMemoStrings.h"

#include "document/TMemo.h"

void TMemoStrings::Clear() { memo_->Clear(); }
void TMemoStrings::LoadFromFile(const QString&) {}
void TMemoStrings::SaveToFile(const QString&) {}
