#pragma once

#include "Murlowe/correction/LocalModelError.h"

#include <QObject>
#include <optional>

// Where the local clean-up model stands, for the interface (a download badge with progress). The
// host publishes every phase change here; nothing reads it back. Main thread only.
class PostProcModelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)

public:
    class Phase {
    public:
        enum class Kind { idle, downloading, preparing, ready, failed, unsupported };

        Phase() = default;
        static Phase idle() { return Phase(Kind::idle); }
        static Phase downloading(double fraction) { return Phase(Kind::downloading, fraction); }
        static Phase preparing() { return Phase(Kind::preparing); }
        static Phase ready() { return Phase(Kind::ready); }
        // `why` is the reason the interface shows; none when it is not known.
        static Phase failed(std::optional<LocalModelError> why = std::nullopt)
        {
            Phase phase(Kind::failed);
            phase.m_failure = std::move(why);
            return phase;
        }
        static Phase unsupported() { return Phase(Kind::unsupported); }

        Kind kind() const { return m_kind; }
        // The fraction done while downloading; 0 for every other phase.
        double fraction() const { return m_fraction; }
        // Why the last load failed, when the phase is `failed` and the host said.
        const std::optional<LocalModelError>& failure() const { return m_failure; }
        // Phases are equal by their case and fraction; a failure's reason only travels with it.
        bool operator==(const Phase& other) const
        {
            return m_kind == other.m_kind && m_fraction == other.m_fraction;
        }

    private:
        explicit Phase(Kind kind, double fraction = 0.0) : m_kind(kind), m_fraction(fraction) {}
        Kind m_kind = Kind::idle;
        double m_fraction = 0.0;
        std::optional<LocalModelError> m_failure;
    };

    explicit PostProcModelState(QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    // Notifies observers on every call, also when the phase does not change.
    void set(Phase phase);

    bool isDownloading() const;
    double progress() const;

signals:
    void phaseChanged(PostProcModelState::Phase phase);

private:
    Phase m_phase = Phase::idle();
};
