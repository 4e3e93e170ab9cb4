/*
 * Describes one engine failure as a small value that can be copied and compared. The constructor
 * is private, so new failures come from the named factories, and only inferenceFailed() takes a
 * code.
 */
#pragma once

#include <QString>

// Failures of the whisper.cpp engine, with their texts in the interface language.
class WhisperCppBridgeError {
public:
    enum class Case { inferenceFailed, modelMissing, loadFailed };

    static WhisperCppBridgeError inferenceFailed(int code)
    {
        return WhisperCppBridgeError(Case::inferenceFailed, code);
    }
    static WhisperCppBridgeError modelMissing() { return WhisperCppBridgeError(Case::modelMissing); }
    static WhisperCppBridgeError loadFailed() { return WhisperCppBridgeError(Case::loadFailed); }

    Case value() const { return m_case; }
    int code() const { return m_code; }
    QString localizedDescription() const;

    // Compares the code as well as the case, so inferenceFailed(1) and inferenceFailed(2) are
    // different failures.
    bool operator==(const WhisperCppBridgeError&) const = default;

private:
    explicit WhisperCppBridgeError(Case value, int code = 0) : m_case(value), m_code(code) {}

    Case m_case;
    int m_code = 0;
};
