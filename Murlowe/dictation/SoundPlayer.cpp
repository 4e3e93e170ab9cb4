#include "Murlowe/dictation/SoundPlayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vorbis/vorbisfile.h>

namespace SoundPlayer {
namespace {

// The theme's sounds are Ogg Vorbis. They are decoded here and handed to the sound server as
// samples, because Qt's media player needs decoder and output plugins that a fresh system lacks.
struct Decoded {
    QAudioFormat format;
    QByteArray samples;
};

std::optional<Decoded> decode(const QString& path)
{
    OggVorbis_File file{};
    if (ov_fopen(QFile::encodeName(path).constData(), &file) != 0)
        return std::nullopt;
    const vorbis_info* info = ov_info(&file, -1);
    Decoded decoded;
    decoded.format.setSampleRate(static_cast<int>(info->rate));
    decoded.format.setChannelCount(info->channels);
    decoded.format.setSampleFormat(QAudioFormat::Int16);
    char chunk[4096];
    int section = 0;
    for (;;) {
        const long read = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section);
        if (read <= 0) {
            if (read == OV_HOLE)
                continue;
            break;
        }
        decoded.samples.append(chunk, read);
    }
    ov_clear(&file);
    if (decoded.samples.isEmpty())
        return std::nullopt;
    return decoded;
}

class Sound {
public:
    explicit Sound(Decoded decoded) : m_decoded(std::move(decoded)) {}

    void play()
    {
        // A new sink each time: the output may have changed since the last sound.
        if (m_sink)
            m_sink->stop();
        m_buffer.close();
        m_buffer.setData(m_decoded.samples);
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), m_decoded.format);
        m_sink->start(&m_buffer);
    }

    bool isPlaying() const { return m_sink && m_sink->state() == QAudio::ActiveState; }

private:
    Decoded m_decoded;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

// Looked up once per name; absent (null) when the theme has no such sound or it cannot be read.
Sound* sound(const char* name)
{
    static std::map<std::string, std::unique_ptr<Sound>> sounds;
    // The sinks go before the application does: the audio backend does not outlive it.
    static const bool cleared = [] {
        qAddPostRoutine([] { sounds.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    auto found = sounds.find(name);
    if (found == sounds.end()) {
        std::unique_ptr<Sound> made;
        const QString file = themeFile(QString::fromLatin1(name));
        if (!file.isEmpty()) {
            if (auto decoded = decode(file))
                made = std::make_unique<Sound>(std::move(*decoded));
        }
        found = sounds.emplace(name, std::move(made)).first;
    }
    return found->second.get();
}

void play(Sound* sound)
{
    if (sound)
        sound->play();
}

} // namespace

QString themeFile(const QString& name)
{
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* extension : {".oga", ".ogg"}) {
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
    return found && found->isPlaying();
}

} // namespace SoundPlayer
