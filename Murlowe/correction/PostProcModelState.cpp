/*
 * Stores the new phase before emitting the signal, so a directly connected observer that reads the
 * state back sees the new one. Preparing still counts as downloading and reports full progress.
 */
#include "Murlowe/correction/PostProcModelState.h"

#include "Murlowe/base/SharedInstance.h"

PostProcModelState::PostProcModelState(QObject* parent) : QObject(parent) {}

void PostProcModelState::set(Phase phase)
{
    m_phase = phase;
    emit phaseChanged(phase);
}

bool PostProcModelState::isDownloading() const
{
    return m_phase.kind() == Phase::Kind::downloading || m_phase.kind() == Phase::Kind::preparing;
}

double PostProcModelState::progress() const
{
    switch (m_phase.kind()) {
    case Phase::Kind::downloading:
        return m_phase.fraction();
    case Phase::Kind::preparing:
        return 1.0;
    default:
        return 0.0;
    }
}
