#pragma once

#include <QVariant>

class MemoHost;
class QInputMethodEvent;

// Input methods: the commit string is typed in place of the selection, the
// pre-edit text is drawn at the caret until then.
void HandleInputMethod(MemoHost& memo, const QInputMethodEvent& event);
QVariant QueryInputMethod(MemoHost& memo, Qt::InputMethodQuery query);
