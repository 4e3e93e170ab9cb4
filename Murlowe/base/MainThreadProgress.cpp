/*
 * Wraps a callback so that another thread can report progress through it: each call posts one
 * queued event.
 */
#include "Murlowe/base/MainThreadProgress.h"

#include <QCoreApplication>
#include <QPointer>

std::function<void(double fraction)> progressOnMainThread(QObject* receiver,
                                                          std::function<void(double fraction)> receive)
{
    return [alive = QPointer<QObject>(receiver), receive = std::move(receive)](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, receive, fraction] {
                // Tested on delivery, so fractions still queued when the receiver is destroyed are
                // dropped.
                if (alive)
                    receive(fraction);
            },
            Qt::QueuedConnection);
    };
}
