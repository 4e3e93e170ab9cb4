#pragma once

#include <QString>

// The Russian engine's own failure; its text is the localisation key "engine.giga.loadFailed".
class SherpaGigaAMError {
public:
    enum class Case { recognizerCreationFailed };

    static SherpaGigaAMError recognizerCreationFailed() { return SherpaGigaAMError(); }

    Case value() const { return Case::recognizerCreationFailed; }
    QString localizedDescription() const;

    bool operator==(const SherpaGigaAMError&) const = default;
};
