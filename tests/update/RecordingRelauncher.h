#pragma once

#include "Murlowe/platform/UpdateRelauncher.h"

#include <QStringList>

// Writes down what would be started and whether the app would end, without doing either.
class RecordingRelauncher final : public UpdateRelauncher {
public:
    bool startSucceeds = true;
    QStringList started;
    int terminations = 0;

    bool startNewInstance(const QString& program) override
    {
        started << program;
        return startSucceeds;
    }
    void terminate() override { ++terminations; }
};
