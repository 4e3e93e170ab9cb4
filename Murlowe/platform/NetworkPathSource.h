#pragma once

#include <QObject>
#include <memory>

// Whether the machine has a usable network path. After start() it reports the current state once
// and then every change, always on the thread that owns the source.
class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkPathSource() override = default;

    virtual void start() = 0;

signals:
    void pathUpdated(bool satisfied);
};

// The desktop's reachability as Qt's network-information backend sees it; with no backend the
// machine counts as online.
std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource();
