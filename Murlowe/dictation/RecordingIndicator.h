#pragma once

#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/dictation/PasteOutcome.h"

// The floating indicator as the coordinator drives it. A flash shows its state and hides the
// indicator after the duration, unless something else is shown meanwhile.
class RecordingIndicator {
public:
    static constexpr double kNotSignedInSeconds = 2.4;
    static constexpr double kMicBusySeconds = 2.8;
    static constexpr double kMicBlockedSeconds = 1.6;
    static constexpr double kModelMissingSeconds = 3.2;
    static constexpr double kOnClipboardSeconds = 4;

    virtual ~RecordingIndicator() = default;

    virtual void show(DictationState state) = 0;
    virtual void hide() = 0;
    virtual void flashNotSignedIn(double durationSeconds) = 0;
    virtual void flashMicBusy(double durationSeconds) = 0;
    virtual void flashMicBlocked(double durationSeconds) = 0;
    // No speech model to recognise with: nothing was recorded.
    virtual void flashModelMissing(double durationSeconds) = 0;
    // The text was not pasted and waits on the clipboard, and why: with the main window closed this is
    // where the user looks.
    virtual void flashOnClipboard(PasteOutcome outcome, double durationSeconds) = 0;
};
