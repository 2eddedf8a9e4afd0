#pragma once

#include <QPoint>

class TMemo;

// The text area's own edit menu: Undo, Redo, Cut, Copy, Paste, Delete and
// Select All, each enabled only when it can act.
void ShowMemoContextMenu(TMemo& memo, QPoint globalPos);
