#include "Murlowe/dictation/SoundPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>
#include <map>
#include <memory>
#include <string>

namespace SoundPlayer {
namespace {

struct Sound {
    QAudioOutput output;
    QMediaPlayer player;
};

// Looked up once per name; absent (null) when the theme has no such sound.
Sound* sound(const char* name)
{
    static std::map<std::string, std::unique_ptr<Sound>> sounds;
    auto found = sounds.find(name);
    if (found == sounds.end()) {
        std::unique_ptr<Sound> made;
        const QString file = themeFile(QString::fromLatin1(name));
        if (!file.isEmpty()) {
            made = std::make_unique<Sound>();
            made->player.setAudioOutput(&made->output);
            made->player.setSource(QUrl::fromLocalFile(file));
        }
        found = sounds.emplace(name, std::move(made)).first;
    }
    return found->second.get();
}

void play(Sound* sound)
{
    if (!sound)
        return;
    if (sound->player.playbackState() == QMediaPlayer::PlayingState)
        sound->player.stop();
    sound->player.setPosition(0);
    sound->player.play();
}

} // namespace

QString themeFile(const QString& name)
{
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* extension : {".oga", ".ogg", ".wav"}) {
            const QString path =
                folder + QStringLiteral("/sounds/freedesktop/stereo/") + name + QLatin1String(extension);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

void playStart()
{
    play(sound(kStartSoundName));
}

void playStop()
{
    play(sound(kStopSoundName));
}

void playPreview()
{
    playStart();
}

bool isPlaying(const char* soundName)
{
    Sound* found = sound(soundName);
    return found && found->player.playbackState() == QMediaPlayer::PlayingState;
}

} // namespace SoundPlayer
