#include "Murlowe/dictation/AudioEngineStarter.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"

#include <array>

namespace AudioEngineStarter {

void startWithRetry(AudioProcessor& processor, const std::optional<QByteArray>& inputDeviceID,
                    std::uint64_t token)
{
    using std::chrono::milliseconds;
    static constexpr std::array<milliseconds, 5> kRetryDelays{
        milliseconds(150), milliseconds(300), milliseconds(500), milliseconds(800), milliseconds(1200)};
    for (std::size_t attempt = 0;; ++attempt) {
        if (processor.stopGeneration() != token)
            throwFailure(AudioCaptureError(AudioCaptureError::Case::cancelled));
        try {
            processor.startCapture(inputDeviceID, token);
            return;
        } catch (const FailureOf<AudioCaptureError>& failure) {
            // With no sound server, or the input held by another program, there is nothing to retry
            // against: the user learns it now, not after three seconds of speaking to the indicator.
            if (failure.error().value() == AudioCaptureError::Case::cancelled ||
                failure.error().value() == AudioCaptureError::Case::noSoundServer ||
                failure.error().value() == AudioCaptureError::Case::deviceBusy ||
                attempt == kRetryDelays.size())
                throw;
        } catch (const Failure&) {
            if (attempt == kRetryDelays.size())
                throw;
        }
        processor.waitUnlessStopped(token, kRetryDelays[attempt]);
    }
}

} // namespace AudioEngineStarter
