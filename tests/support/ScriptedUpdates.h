/*
 * Answers the update interface from plain fields that a test sets, and does no update work itself.
 * announce() and setReasonKey() store the new state before they emit their signal, so a slot that
 * asks back at once reads the new answer. Writing a field directly emits nothing.
 */
#pragma once

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UpdateControlling.h"

#include <optional>

// Updates as the test sets them: by default nothing is available and this copy updates itself.
class ScriptedUpdates final : public UpdateControlling {
    Q_OBJECT
public:
    void start() override {}
    void checkSilently() override {}
    void checkForUpdatesManually() override { ++manualChecks; }
    void presentInstallWindowPreview() override {}
    void setAutoInstall(bool) override {}
    bool updateAvailable() const override { return available; }
    std::optional<QString> latestVersionString() const override { return version; }
    std::optional<QString> whyNotSelfUpdating() const override
    {
        return reasonKey ? std::optional<QString>(L(*reasonKey)) : std::nullopt;
    }

    // An announcement without a version still makes an update available.
    void announce(std::optional<QString> newVersion)
    {
        available = true;
        version = std::move(newVersion);
        emit availabilityChanged();
    }
    void setReasonKey(std::optional<QString> key)
    {
        reasonKey = std::move(key);
        emit selfUpdatingChanged();
    }

    bool available = false;
    std::optional<QString> version;
    int manualChecks = 0;
    std::optional<QString> reasonKey;
};
