#pragma once

#include "Murlowe/update/Relauncher.h"

// Starts the program detached (never through a shell) and quits the event loop.
class ProcessRelauncher final : public Relauncher {
public:
    bool startNewInstance(const QString& program) override;
    void terminate() override;
};
