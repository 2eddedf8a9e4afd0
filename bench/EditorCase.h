#pragma once

#include <QString>

// The real main window, shown and active with Memo1 focused, as every
// editor side of the suite starts.
void ShowMainWindow();

// The measuring side of one file case, in a process of its own on the
// offscreen platform (so that its peak memory is the case's): builds the real
// main window, loads the file into Memo1 as Open does, sends real key events,
// times each step to the next paint of the text area and saves. Prints one
// "name value" line per figure.
int RunEditorCase(int argc, char** argv, const QString& file, const QString& savePath);

// The editor side of the keys measured to pixels: the real main window on the
// display of $DISPLAY, with the file loaded into Memo1 and the caret not
// blinking; prints "ready" and runs until it is ended.
int RunPixelKeysEditor(int argc, char** argv, const QString& file);

// A bare Qt main window of the same size with a menu bar, shown and left
// running: the reference for start-up.
int RunBareWindow(int argc, char** argv);
