#pragma once

#include <QObject>
#include <functional>

// A progress report for work on other threads (a model download): each fraction is carried to
// the main thread by the application object, which outlives any receiver, and handed to `receive`
// there only while `receiver` still exists.
std::function<void(double fraction)> progressOnMainThread(QObject* receiver,
                                                          std::function<void(double fraction)> receive);
