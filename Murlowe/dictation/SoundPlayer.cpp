/*
 * Finds a theme sound by name, decodes it whole into memory and plays it from there. The first
 * request for a name searches the disk and decodes; the result stays in m_sounds, so later
 * requests reuse the samples. Each cached sound owns its samples, a buffer over them and the sink
 * that reads the buffer, and playing it again cuts off its own earlier run.
 */
#include "Murlowe/dictation/SoundPlayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QStandardPaths>
#include <optional>
#include <vorbis/vorbisfile.h>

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
        // The arguments ask for little-endian, 2-byte, signed samples, which must agree with the
        // Int16 format set above.
        const long read = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section);
        if (read <= 0) {
            // A hole is a gap in the stream, and decoding can go on after it. Zero is the end, and
            // another negative value is an error; both stop the loop but keep the samples read so
            // far.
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

} // namespace

class SoundPlayer::Sound {
public:
    explicit Sound(Decoded decoded) : m_decoded(std::move(decoded)) {}

    void play()
    {
        // A new sink each time: the output may have changed since the last sound.
        if (m_sink)
            m_sink->stop();
        // QBuffer refuses new data while open, so it is closed first; reopening puts the read
        // position back at the start.
        m_buffer.close();
        m_buffer.setData(m_decoded.samples);
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), m_decoded.format);
        m_sink->start(&m_buffer);
    }

    void stop() { m_sink.reset(); }

    bool isPlaying() const { return m_sink && m_sink->state() == QAudio::ActiveState; }

private:
    Decoded m_decoded;
    QBuffer m_buffer;
    // Declared after the buffer so that it is destroyed first, since it reads from the buffer.
    std::unique_ptr<QAudioSink> m_sink;
};

void SoundPlayer::play(Sound* sound)
{
    if (sound)
        sound->play();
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
            if (auto decoded = decode(file))
                made = std::make_unique<Sound>(std::move(*decoded));
        }
        // A null entry is stored too, so a missing sound is not searched for again.
        found = m_sounds.emplace(name, std::move(made)).first;
    }
    return found->second.get();
}

QString SoundPlayer::themeFile(const QString& name)
{
    // Folders come in order of priority, and within one folder ".oga" wins over ".ogg".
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

void SoundPlayer::stop()
{
    for (const auto& [name, sound] : m_sounds) {
        if (sound)
            sound->stop();
    }
}

bool SoundPlayer::isPlaying(const char* soundName)
{
    // This can load and decode the sound when nothing has asked for it before.
    Sound* found = sound(soundName);
    return found && found->isPlaying();
}
