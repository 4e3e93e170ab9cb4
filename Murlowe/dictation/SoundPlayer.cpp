#include "Murlowe/dictation/SoundPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QUrl>

struct SoundPlayer::Sound {
    QAudioOutput output;
    QMediaPlayer player;
};

void SoundPlayer::play(Sound* sound)
{
    if (!sound)
        return;
    if (sound->player.playbackState() == QMediaPlayer::PlayingState)
        sound->player.stop();
    sound->player.setPosition(0);
    sound->player.play();
}

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer() = default;

SoundPlayer::Sound* SoundPlayer::sound(const char* name)
{
    auto found = m_sounds.find(name);
    if (found == m_sounds.end()) {
        std::unique_ptr<Sound> made;
        const QString file = themeFile(QString::fromLatin1(name));
        if (!file.isEmpty()) {
            made = std::make_unique<Sound>();
            made->player.setAudioOutput(&made->output);
            made->player.setSource(QUrl::fromLocalFile(file));
        }
        found = m_sounds.emplace(name, std::move(made)).first;
    }
    return found->second.get();
}

QString SoundPlayer::themeFile(const QString& name)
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

void SoundPlayer::playStart()
{
    play(sound(kStartSoundName));
}

void SoundPlayer::playStop()
{
    play(sound(kStopSoundName));
}

void SoundPlayer::playPreview()
{
    playStart();
}

bool SoundPlayer::isPlaying(const char* soundName)
{
    Sound* found = sound(soundName);
    return found && found->player.playbackState() == QMediaPlayer::PlayingState;
}
