/*
 * Stores the update flow's state and emits changed() when a setter brings a different value, so
 * repeated values cause no redraw.
 */
#include "Murlowe/update/UpdateFlowModel.h"

#include <utility>

void UpdateFlowModel::setPhase(Phase phase)
{
    // Equality covers fraction and message too, so download progress within one phase still emits.
    if (phase == m_phase)
        return;
    m_phase = std::move(phase);
    emit changed();
}

void UpdateFlowModel::setVersion(std::optional<QString> version)
{
    if (version == m_version)
        return;
    m_version = std::move(version);
    emit changed();
}

void UpdateFlowModel::setReleaseNotes(QStringList notes)
{
    if (notes == m_releaseNotes)
        return;
    m_releaseNotes = std::move(notes);
    emit changed();
}

void UpdateFlowModel::setRunningOutsideApplications(bool outside)
{
    if (outside == m_runningOutsideApplications)
        return;
    m_runningOutsideApplications = outside;
    emit changed();
}

void UpdateFlowModel::reset()
{
    // Actions and counts emit nothing, so they are cleared before the setters signal.
    installAction = {};
    cancelAction = {};
    expectedBytes = 0;
    receivedBytes = 0;
    setPhase(Phase::Kind::idle);
    setVersion(std::nullopt);
    setReleaseNotes({});
}
