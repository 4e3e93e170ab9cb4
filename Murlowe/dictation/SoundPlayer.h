#pragma once

#include <QString>

// The short sounds that mark the start and the end of a recording, from the freedesktop sound
// theme. A sound the theme lacks stays silent for the rest of the run. Main thread only.
namespace SoundPlayer {

void playStart();
void playStop();
void playPreview();

// The theme's file for a sound name ("audio-volume-change"), or empty.
QString themeFile(const QString& name);

// The theme sound names standing for the start and stop sounds.
inline constexpr char kStartSoundName[] = "audio-volume-change";
inline constexpr char kStopSoundName[] = "message";

// Whether the start or stop sound is playing now (for tests).
bool isPlaying(const char* soundName);

} // namespace SoundPlayer
