#include "controls/MenuLevel.h"

void RefreshMenuLevel(QWidget*) {}
