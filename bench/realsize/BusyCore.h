#pragma once

#include <sys/types.h>

// Another process that keeps one core busy for as long as this object lives, as a desktop does
// while a dictation is recognised (a browser tab, a build).
class BusyCore {
public:
    BusyCore();
    ~BusyCore();
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    bool running() const { return m_child > 0; }

private:
    pid_t m_child = -1;
};
