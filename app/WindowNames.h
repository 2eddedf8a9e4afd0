#pragma once

#include <QByteArray>
#include <QString>

class QWidget;
class QWindow;

// The names a window manager and task bars read from a top-level window,
// written exactly as given. Qt puts the application name in an empty caption
// and keeps the icon name in its EWMH form only. Off X11 nothing is written.

// The caption: _NET_WM_NAME and WM_NAME.
void SetCaption(QWidget* window, const QString& caption);
// The name task bars and icon managers show for the window: _NET_WM_ICON_NAME
// and WM_ICON_NAME.
void SetIconName(QWidget* window, const QString& name);
// WM_CLASS: the instance and the class, each ended by a zero byte.
void SetClassName(QWindow* window, const QByteArray& instance, const QString& className);
// From now on every window the application makes gets this WM_CLASS as soon
// as it exists, before it is shown.
void NameClassOfEveryWindow(const QByteArray& instance, const QString& className);
