#pragma once

class QWidget;

// Gives the items of one menu level (a menu bar or one menu) their access
// keys and hides superfluous separators.
void RefreshMenuLevel(QWidget* level);
