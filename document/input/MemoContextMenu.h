#pragma once

#include <QPoint>

class MemoHost;

// The text area's own edit menu: Undo, Redo, Cut, Copy, Paste, Delete and
// Select All, each enabled only when it can act.
void ShowMemoContextMenu(MemoHost& memo, QPoint globalPos);
