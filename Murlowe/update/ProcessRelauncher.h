#pragma once

#include "Murlowe/update/UpdateRelauncher.h"

// Starts the program detached (never through a shell) and quits the event loop.
class ProcessRelauncher final : public UpdateRelauncher {
public:
    bool startNewInstance(const QString& program) override;
    void terminate() override;
};
