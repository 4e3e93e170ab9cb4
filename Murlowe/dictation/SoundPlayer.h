#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>

// The short sounds that mark the start and the end of a recording, from the freedesktop sound
// theme. A sound the theme lacks stays silent for the rest of the run. Its audio sinks live as
// long as it does, so its owner decides when they go: before the application object, which the
// audio backend does not outlive. Main thread only.
class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    void playStart();
    void playStop();
    void playPreview();
    // Ends every sound at once. Ending one spins the event loop while the sound server drains its
    // stream, so the owner calls this while all that the loop may reach still stands.
    void stop();

    // Whether the start or stop sound is playing now (for tests).
    bool isPlaying(const char* soundName);

    // The theme's file for a sound name ("audio-volume-change"), or empty.
    static QString themeFile(const QString& name);

    // The theme sound names standing for the start and stop sounds.
    static constexpr char kStartSoundName[] = "audio-volume-change";
    static constexpr char kStopSoundName[] = "message";

private:
    class Sound;

    Sound* sound(const char* name);
    static void play(Sound* sound);

    // Looked up once per name; null when the theme has no such sound or it cannot be read.
    std::map<std::string, std::unique_ptr<Sound>> m_sounds;
};
