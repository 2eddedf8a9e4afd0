#pragma once

#include <QObject>
#include <functional>

// The end of the desktop session reaches a program as SIGTERM or SIGHUP;
// both become an ordinary quit request on the event loop. Raises
// EOutOfResources when the program cannot listen for them.
void InstallQuitSignals(QObject* owner, std::function<void()> quit);
