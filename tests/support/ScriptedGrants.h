#pragma once

#include "Murlowe/base/PermissionsMonitor.h"

#include <deque>
#include <functional>

// The three grants as a test sets them, read by a PermissionsMonitor, and the relaunches it asked for.
struct ScriptedGrants {
    PermissionReading mic{PermissionState::granted, PermissionIssue::none};
    PermissionReading ax{PermissionState::granted, PermissionIssue::none};
    PermissionReading input{PermissionState::granted, PermissionIssue::none};
    // Readings handed out one per read before falling back to `mic`.
    std::deque<PermissionReading> micQueue;
    int micReads = 0;
    int relaunches = 0;

    PermissionsMonitor::Services monitorServices(Scheduler& scheduler)
    {
        return {
            .read = [this] { return PermissionReadings::of(nextMic(), ax, input); },
            .scheduler = scheduler,
            .relaunch = relaunch(),
        };
    }
    std::function<void()> relaunch()
    {
        return [this] { ++relaunches; };
    }
    PermissionReading nextMic()
    {
        ++micReads;
        if (micQueue.empty())
            return mic;
        const PermissionReading next = micQueue.front();
        micQueue.pop_front();
        return next;
    }
};
