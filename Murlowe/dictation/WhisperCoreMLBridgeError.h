#pragma once

#include <QHashFunctions>
#include <QString>

// The error every engine throws (as FailureOf<WhisperCoreMLBridgeError>) when the microphone
// may not be used (named after the engine that threw it first).
class WhisperCoreMLBridgeError {
public:
    enum class Case { microphoneDenied };

    static WhisperCoreMLBridgeError microphoneDenied()
    {
        return WhisperCoreMLBridgeError(Case::microphoneDenied);
    }

    explicit WhisperCoreMLBridgeError(Case value) : m_case(value) {}

    Case value() const { return m_case; }
    QString localizedDescription() const;

    bool operator==(const WhisperCoreMLBridgeError&) const = default;

private:
    Case m_case;
};

inline size_t qHash(const WhisperCoreMLBridgeError& error, size_t seed = 0)
{
    return qHash(static_cast<int>(error.value()), seed);
}
