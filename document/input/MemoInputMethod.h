#pragma once

#include <QVariant>

class TMemo;
class QInputMethodEvent;

// Input methods: the commit string is typed in place of the selection, the
// pre-edit text is drawn at the caret until then.
void HandleInputMethod(TMemo& memo, const QInputMethodEvent& event);
QVariant QueryInputMethod(TMemo& memo, Qt::InputMethodQuery query);
