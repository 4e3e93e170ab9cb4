#include "bench/realsize/BusyCore.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

BusyCore::BusyCore()
{
    m_child = fork();
    if (m_child != 0)
        return;
    // The child only spins, and goes with its parent whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    volatile unsigned long spins = 0;
    for (;;)
        spins = spins + 1;
}

BusyCore::~BusyCore()
{
    if (m_child <= 0)
        return;
    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
}
