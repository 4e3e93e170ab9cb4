#pragma once

#include <QString>

// What an installed update needs to take over: its program started, then this one ended.
class UpdateRelauncher {
public:
    virtual ~UpdateRelauncher() = default;
    // Starts `program` as a new process of its own; false when it could not be started.
    virtual bool startNewInstance(const QString& program) = 0;
    // Ends the running application.
    virtual void terminate() = 0;
};
