#pragma once

#include "Murlowe/platform/UpdateRelauncher.h"

#include <QList>
#include <QStringList>

// Writes down what would be started, how, and whether the app would end, without doing either.
class RecordingRelauncher final : public UpdateRelauncher {
public:
    bool startSucceeds = true;
    QStringList started;
    QList<Arrival> arrivals;
    int terminations = 0;

    bool startNewInstance(const QString& program, Arrival arrival) override
    {
        started << program;
        arrivals << arrival;
        return startSucceeds;
    }
    void terminate() override { ++terminations; }
};
