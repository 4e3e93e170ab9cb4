#pragma once

#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/SyncFailure.h"

// A login item that records what was asked of it and can be told to refuse.
class RecordingAutostart final : public Autostart {
public:
    Status state = Status::NotRegistered;
    bool refuse = false;
    int registerCalls = 0;
    int unregisterCalls = 0;

    Status status() const override { return state; }
    bool registerItem(QString* error) override
    {
        ++registerCalls;
        if (refuse)
            return failWith(error, QStringLiteral("refused"));
        state = Status::Enabled;
        return true;
    }
    bool unregisterItem(QString* error) override
    {
        ++unregisterCalls;
        if (refuse)
            return failWith(error, QStringLiteral("refused"));
        state = Status::NotRegistered;
        return true;
    }
};
