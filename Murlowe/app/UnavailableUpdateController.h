#pragma once

#include "Murlowe/base/UpdateControlling.h"

#include <functional>

// The update controller of a build without an update feed: nothing is ever found, and a manual
// check says that updates are not available here rather than that the app is up to date.
class UnavailableUpdateController final : public UpdateControlling {
    Q_OBJECT
public:
    explicit UnavailableUpdateController(std::function<void(const QString& message)> showInfo,
                                         QObject* parent = nullptr)
        : UpdateControlling(parent), m_showInfo(std::move(showInfo))
    {
    }

    void start() override {}
    void checkSilently() override {}
    void checkForUpdatesManually() override;
    void presentInstallWindowPreview() override {}
    void setAutoInstall(bool) override {}
    bool updateAvailable() const override { return false; }
    std::optional<QString> latestVersionString() const override { return std::nullopt; }

private:
    std::function<void(const QString& message)> m_showInfo;
};
