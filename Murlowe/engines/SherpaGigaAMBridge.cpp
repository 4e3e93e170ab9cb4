/*
 * Transcribes Russian speech with the sherpa-onnx library, using a model that the downloader
 * installs when needed. The Core obtains one recogniser through a shared loader: it waits for the
 * install, checks the vocabulary file, and creates the native object. Each transcription takes its
 * own shared handle, decodes in a fresh stream, and cleans the text. Releasing the recogniser
 * drops only the stored handle, so the native object is destroyed when the last decode using it
 * has finished.
 */
#include "Murlowe/engines/SherpaGigaAMBridge.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/SherpaGigaAMError.h"
#include "Murlowe/engines/SherpaOnnxCApi.h"
#include "Murlowe/engines/SingleFlightLoad.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

using Recognizer = std::shared_ptr<const SherpaOnnxOfflineRecognizer>;

// The library ends the whole process on a vocabulary it cannot use, so the table is checked
// first: every line "symbol id", and "<blk>" holding the highest id.
bool tokensLookUsable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The two start values differ, so an empty file, or one without a "<blk>" line, is refused.
    // With ids 0, 1 and 2, "<blk> 2" gives 2 and 2 and passes, while "<blk> 0" gives 0 against 2
    // and fails.
    qlonglong highest = -1;
    qlonglong blank = -2;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // The last space separates the id, so a symbol may contain spaces itself. A line without
        // any space gives -1 and is refused.
        const qsizetype space = line.lastIndexOf(' ');
        bool numeric = false;
        const qlonglong id = line.mid(space + 1).toLongLong(&numeric);
        if (space <= 0 || !numeric)
            return false;
        highest = std::max(highest, id);
        if (line.left(space) == "<blk>")
            blank = id;
    }
    return blank == highest;
}

Recognizer createRecognizer(const QString& folder)
{
    const QDir dir(folder);
    // The configuration stores bare pointers into these byte arrays, so they must stay alive until
    // the recogniser has been created.
    const QByteArray encoder = QFile::encodeName(dir.filePath(QStringLiteral("encoder.int8.onnx")));
    const QByteArray decoder = QFile::encodeName(dir.filePath(QStringLiteral("decoder.onnx")));
    const QByteArray joiner = QFile::encodeName(dir.filePath(QStringLiteral("joiner.onnx")));
    const QByteArray tokens = QFile::encodeName(dir.filePath(QStringLiteral("tokens.txt")));
    if (!tokensLookUsable(dir.filePath(QStringLiteral("tokens.txt"))))
        return nullptr;

    // The braces set every field to zero or null, so the library sees no stray values in options
    // not filled in below.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = 16000;
    config.feat_config.feature_dim = 80;
    config.model_config.transducer.encoder = encoder.constData();
    config.model_config.transducer.decoder = decoder.constData();
    config.model_config.transducer.joiner = joiner.constData();
    config.model_config.tokens = tokens.constData();
    config.model_config.num_threads = 2;
    config.model_config.debug = 0;
    config.model_config.provider = "cpu";
    config.model_config.model_type = "nemo_transducer";
    config.decoding_method = "greedy_search";
    try {
        // The library reports failure with a null handle. The shared pointer would still call its
        // deleter for it, hence the test there, and the caller sees an empty Recognizer.
        return Recognizer(SherpaOnnxCreateOfflineRecognizer(&config),
                          [](const SherpaOnnxOfflineRecognizer* handle) {
                              if (handle)
                                  SherpaOnnxDestroyOfflineRecognizer(handle);
                          });
    } catch (const std::exception&) {
        // Damaged model bytes surface as a C++ exception through the C interface.
        return nullptr;
    }
}

} // namespace

class SherpaGigaAMBridge::Core final : public CapturingEngine::Core {
public:
    Core(ModelDownloader& modelDownloader, std::unique_ptr<AudioProcessor> processor, Options options)
        : CapturingEngine::Core(std::move(processor), std::move(options.capture)),
          downloader(modelDownloader), onDecoding(std::move(options.onDecoding))
    {
    }

    void load() override { ensureLoaded(); }

    // Both load() and transcribe() come through here, so transcribing does not depend on an
    // earlier load().
    Recognizer ensureLoaded()
    {
        return recognizer.get([this] { return loadRecognizer(); });
    }

    Recognizer loadRecognizer()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        SystemLog::write(QStringLiteral("Murlowe ru-engine warmUp: start"));
        // Blocks until the model is installed, and a failed install is thrown from here. It must
        // not run on the downloader's own thread, which has to stay free to complete the install.
        downloader.ensureGigaAMModel([](double) {}).waitForFinished();
        Recognizer created = createRecognizer(downloader.locations().russianFolder());
        if (!created) {
            SystemLog::error(
                QStringLiteral("Murlowe ru-engine warmUp: FAILED — не удалось создать распознаватель"));
            throwFailure(SherpaGigaAMError::recognizerCreationFailed());
        }
        SystemLog::write(QStringLiteral("Murlowe ru-engine warmUp: success in %1 ms").arg(elapsed.elapsed()));
        return created;
    }

    // The stream belongs to this one call and is destroyed at its end. If none can be created, the
    // result is an empty text.
    QString decode(const Recognizer& handle, const std::vector<float>& samples) const
    {
        const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(handle.get());
        if (!stream)
            return {};
        SherpaOnnxAcceptWaveformOffline(stream, 16000, samples.data(), static_cast<int32_t>(samples.size()));
        // Called when the samples are already handed over and the decode is about to start.
        if (onDecoding)
            onDecoding();
        SherpaOnnxDecodeOfflineStream(handle.get(), stream);
        QString text;
        if (const SherpaOnnxOfflineRecognizerResult* result = SherpaOnnxGetOfflineStreamResult(stream)) {
            // The text belongs to the result, so it is copied before the result is destroyed.
            if (result->text)
                text = QString::fromUtf8(result->text);
            SherpaOnnxDestroyOfflineRecognizerResult(result);
        }
        SherpaOnnxDestroyOfflineStream(stream);
        return text;
    }

    QString transcribe(const std::vector<float>& samples) override
    {
        // The copy keeps the recogniser alive through the decode, whatever shutdown() does.
        const Recognizer handle = ensureLoaded();
        // Trimming comes last, so spaces left at the ends by removed fillers go too.
        return stripFillers(decode(handle, samples)).trimmed();
    }

    // A decode that holds its own copy keeps the recogniser until it ends.
    void release() override { recognizer.take(); }

    // Only a reference, so the downloader must outlive this Core.
    ModelDownloader& downloader;
    const std::function<void()> onDecoding;
    SingleFlightLoad<Recognizer> recognizer;
};

SherpaGigaAMBridge::SherpaGigaAMBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor)
    : SherpaGigaAMBridge(downloader, std::move(processor), Options())
{
}

SherpaGigaAMBridge::SherpaGigaAMBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor,
                                       Options options)
    : CapturingEngine(std::make_shared<Core>(downloader, std::move(processor), std::move(options)))
{
}

SherpaGigaAMBridge::~SherpaGigaAMBridge() = default;

bool SherpaGigaAMBridge::isInstalled()
{
    // Looks at the application's current model locations, not at those of a downloader passed to a
    // constructor, and starts neither an install nor a load.
    return ModelLocations::current().isRussianInstalled();
}
