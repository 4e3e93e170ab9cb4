#pragma once

#include "Murlowe/dictation/AudioProcessor.h"

#include <QByteArray>
#include <optional>

namespace AudioEngineStarter {

// Starts capture with up to six attempts, waiting 0.15, 0.3, 0.5, 0.8 and 1.2 s after the first
// five failures; throws the sixth attempt's error, or the first when no sound server answers. A stop
// of the processor since `token` (its stop generation when the start was asked for) ends the series
// with AudioCaptureError::Case::cancelled, so a late start never leaves the microphone on. Blocks:
// call it off the main thread.
void startWithRetry(AudioProcessor& processor, const std::optional<QByteArray>& inputDeviceID,
                    std::uint64_t token);

} // namespace AudioEngineStarter
