#pragma once

#include <QString>

// What an installed update needs to take over: its program started, then this one ended.
class UpdateRelauncher {
public:
    // How the new program comes: as any start does, or, after an update installed silently, without
    // taking anything from the user (no window brought in front, no focus, no dialog unasked).
    enum class Arrival { asStarted, quietly };

    // What the new program is told when it is to come quietly. An argument rather than a note left
    // on disk: it belongs to that one start, so a start that fails leaves nothing that would make a
    // later start by the user quiet too.
    static inline const QString kQuietArrivalFlag = QStringLiteral("--after-silent-update");

    virtual ~UpdateRelauncher() = default;
    // Starts `program` as a new process of its own; false when it could not be started.
    virtual bool startNewInstance(const QString& program, Arrival arrival) = 0;
    // Ends the running application.
    virtual void terminate() = 0;
};
