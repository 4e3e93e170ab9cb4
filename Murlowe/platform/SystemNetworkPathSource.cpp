/*
 * Reports through pathUpdated whether the network can be used, once soon after start and again at
 * each change of reachability that Qt's backend signals. When no backend loads, the first report
 * says satisfied and no others follow.
 */
#include "Murlowe/platform/NetworkPathSource.h"

#include <QNetworkInformation>

namespace {

bool isSatisfied(QNetworkInformation::Reachability reachability)
{
    // Unknown means the backend cannot tell; like a missing backend it must not block sending.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

class SystemNetworkPathSource final : public NetworkPathSource {
public:
    void start() override
    {
        QNetworkInformation* information = nullptr;
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            information = QNetworkInformation::instance();
        if (information) {
            connect(information, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability reachability) {
                        emit pathUpdated(isSatisfied(reachability));
                    });
        }
        const bool satisfied = !information || isSatisfied(information->reachability());
        // Queued, so the first report comes from the event loop and not from inside this call: a
        // caller may still connect to pathUpdated right after start. The value is the one read
        // above.
        QMetaObject::invokeMethod(
            this, [this, satisfied] { emit pathUpdated(satisfied); }, Qt::QueuedConnection);
    }
};

} // namespace

std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource()
{
    return std::make_unique<SystemNetworkPathSource>();
}
