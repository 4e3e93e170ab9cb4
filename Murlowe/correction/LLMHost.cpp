/*
 * Fetches and loads the local language model, runs transcripts through it, and deletes it when the
 * setting is off. Three single-thread pools keep setting requests, loads and generations each in
 * order without blocking the caller. The mutex guards the status, the current load, the model and
 * the last glossary; methods ending in "Locked" expect it to be held. A load reports back with its
 * id, and only the id of the current load may change the state. Generations hold the model by
 * shared pointer, so a purge can drop the host's reference while one is running.
 */
#include "Murlowe/correction/LLMHost.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/correction/PostProcessingError.h"
#include "Murlowe/correction/PostProcessorPrompt.h"
#include "Murlowe/downloads/ModelDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>
#include <algorithm>

namespace {

using Phase = PostProcModelState::Phase;

int defaultThreadCount()
{
    // Generation collapses when the desktop needs a core the model's threads spin on.
    const int cores = std::max(1, QThread::idealThreadCount());
    // Leaves cores free for the desktop: 4 cores give 3 threads, 8 give 6, and 12 give the ceiling
    // of 8.
    return cores <= 4 ? std::max(1, cores - 1) : std::min(cores - 2, 8);
}

} // namespace

LLMHost::Options LLMHost::defaultOptions(const QString& dataDirectory)
{
    Options options;
    options.downloadBase = QDir(dataDirectory).filePath(QStringLiteral("llm-model"));
    options.model = {QUrl(QStringLiteral(MURLOWE_LLM_MODEL_URL)), MURLOWE_LLM_MODEL_SIZE,
                     QByteArrayLiteral(MURLOWE_LLM_MODEL_SHA256)};
    options.runtime.threads = defaultThreadCount();
    // Both hooks are optional: where one is empty, the model counts as supported or wanted.
    options.isSupported = &LlamaChat::runtimeAvailable;
    options.isWanted = &AppSettings::smartPostProcessingPreference;
    return options;
}

LLMHost::LLMHost(Options options, ModelDownloader& downloader, PostProcModelState& state, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_downloader(downloader), m_state(state)
{
    m_requestPool.setMaxThreadCount(1);
    m_loadPool.setMaxThreadCount(1);
    m_generationPool.setMaxThreadCount(1);
}

LLMHost::~LLMHost()
{
    // The requests first, so that none starts a load once the loads are stopped.
    m_requestPool.waitForDone();
    stopWork();
    m_loadPool.waitForDone();
    // A load that ended meanwhile may have handed its model a warm-up.
    stopWork();
    m_generationPool.waitForDone();
}

void LLMHost::stopWork()
{
    // The flag reaches a load that has no model yet; stopAll reaches work on a model already
    // handed over.
    const std::lock_guard lock(m_mutex);
    if (m_load)
        *m_load->cancelled = true;
    if (m_chat)
        m_chat->stopAll();
}

int LLMHost::maxTokens(const QString& text)
{
    const auto characters = static_cast<int>(TextUnits(text).size());
    // The limit grows with the text and has a floor for short ones: 300 characters give 2 * 100 +
    // 32 = 232 tokens, and up to 50 characters give 64.
    return 2 * std::max(16, characters / 3) + 32;
}

QList<LlamaChat::Message> LLMHost::fewShotHistory()
{
    QList<LlamaChat::Message> history;
    for (const PostProcessorPrompt::FewShot& pair : PostProcessorPrompt::fewShots()) {
        history.append({LlamaChat::Message::Role::user, PostProcessorPrompt::userWrapped(pair.input)});
        history.append({LlamaChat::Message::Role::assistant, pair.output});
    }
    return history;
}

QString LLMHost::modelPath() const
{
    return QDir(m_options.downloadBase).filePath(LLMModelFile::fileName(m_options.model.url));
}

LLMHost::Status LLMHost::status() const
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}

void LLMHost::prepare()
{
    const std::lock_guard lock(m_mutex);
    prepareLocked();
}

void LLMHost::prepareLocked()
{
    // Support is checked before anything else, so an unsupported machine reports that even when
    // the model is not wanted.
    if (m_options.isSupported && !m_options.isSupported()) {
        setStatusLocked(Status::unsupported);
        pushPhaseLocked(Phase::unsupported());
        return;
    }
    // A failed status passes this test, which is how a later prepare() tries again.
    if (m_status == Status::ready || m_status == Status::loading)
        return;
    if (m_options.isWanted && !m_options.isWanted())
        return;
    startLoadLocked();
}

void LLMHost::startLoadLocked()
{
    if (m_load)
        return;
    setStatusLocked(Status::loading);
    pushPhaseLocked(Phase::downloading(0.0));
    // A fresh id and flag for each load, so cancelling one load never touches its successor.
    const Load load{++m_lastLoadId, std::make_shared<std::atomic_bool>(false)};
    m_load = load;
    QThreadPool* pool = &m_loadPool;
    // After a purge the old load may still be winding down; the single thread makes the new one
    // wait for it, so the two never write to the folder together.
    pool->start([this, load] { runLoad(load.id, load.cancelled); });
}

void LLMHost::runLoad(quint64 id, const std::shared_ptr<std::atomic_bool>& cancelled)
{
    std::shared_ptr<LlamaChat> chat;
    std::optional<LocalModelError> failure;
    // A load that fails for any reason ends as `failed` with its reason; the next prepare() tries
    // again.
    try {
        // The two callbacks have opposite senses: this one returns true to stop, while the one
        // given to load() returns true to go on.
        LLMModelFile::ensure(
            m_downloader, m_options.model, modelPath(),
            [this, id](double fraction) { reportProgress(id, fraction); },
            [cancelled] { return cancelled->load(); });
        chat = LlamaChat::load(modelPath(), m_options.runtime, [cancelled] { return !cancelled->load(); });
    } catch (const FailureOf<LocalModelError>& error) {
        failure = error.error();
    } catch (const Failure& error) {
        failure = LocalModelError{LocalModelError::Code::loadFailed, error.localizedDescription()};
    }
    if (!chat && !failure)
        failure = LocalModelError{LocalModelError::Code::loadFailed, {}};
    markResult(id, std::move(chat), std::move(failure));
}

void LLMHost::reportProgress(quint64 id, double fraction)
{
    const std::lock_guard lock(m_mutex);
    // Progress from a purged load is dropped, or it would overwrite the idle phase or a newer
    // load's.
    if (!m_load || m_load->id != id)
        return;
    pushPhaseLocked(fraction >= 1.0 ? Phase::preparing() : Phase::downloading(fraction));
}

void LLMHost::markResult(quint64 id, std::shared_ptr<LlamaChat> chat, std::optional<LocalModelError> failure)
{
    // Declared before the lock, so an unwanted model is released only after the mutex is free.
    std::shared_ptr<LlamaChat> stale;
    const std::lock_guard lock(m_mutex);
    if (!m_load || m_load->id != id) {
        // Purged while loading: the result is not wanted, and whatever the cancelled fetch wrote
        // after the folder was deleted goes too unless a newer load owns the folder now.
        stale = std::move(chat);
        if (!m_load)
            removeDownloadFolder();
        return;
    }
    if (!chat) {
        // Cleared so that startLoadLocked accepts another attempt.
        m_load.reset();
        setStatusLocked(Status::failed);
        pushPhaseLocked(Phase::failed(std::move(failure)));
        return;
    }
    m_chat = chat;
    setStatusLocked(Status::ready);
    pushPhaseLocked(Phase::ready());
    if (m_options.warmUpAfterLoad) {
        const QList<GlossaryEntry> glossary = m_lastGlossary;
        // Queued under the lock that makes the model ready, so the warm-up precedes any transcript
        // on the single generation thread.
        m_generationPool.start([this, chat, glossary] { warmUp(chat, glossary); });
    }
}

void LLMHost::warmUp(const std::shared_ptr<LlamaChat>& chat, const QList<GlossaryEntry>& glossary)
{
    try {
        chat->warmUp(PostProcessorPrompt::instructions(glossary), fewShotHistory(), [] { return false; });
    } catch (const Failure&) {
        // The first transcript evaluates the prompt itself.
    }
}

QFuture<QString> LLMHost::process(const QString& text, const QList<GlossaryEntry>& glossary)
{
    std::shared_ptr<LlamaChat> chat;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_chat || m_status != Status::ready) {
            // Only an idle host starts a load from here; a failed one waits for prepare(). Either
            // way this transcript gets modelNotReady at once and is not queued.
            if (m_status == Status::idle)
                prepareLocked();
            return QtFuture::makeExceptionalFuture<QString>(
                FailureOf(PostProcessingError{PostProcessingError::Code::modelNotReady}));
        }
        chat = m_chat;
        m_lastGlossary = glossary;
    }
    const QString instructions = PostProcessorPrompt::instructions(glossary);
    const int limit = maxTokens(text);
    // The task captures copies and the model's pointer but not the host, so it needs no lock while
    // generating. Cancelling the future is noticed through the callback given to respond().
    return QtConcurrent::run(
        &m_generationPool, [chat, text, instructions, limit](QPromise<QString>& promise) {
            try {
                const QString answer =
                    chat->respond(instructions, fewShotHistory(), PostProcessorPrompt::userWrapped(text),
                                  limit, [&promise] { return promise.isCanceled(); });
                const QString cleaned = PostProcessorPrompt::sanitize(answer);
                // An answer judged a runaway is discarded, and the speaker's own text is returned.
                promise.addResult(PostProcessorPrompt::looksLikeRunaway(text, cleaned) ? text : cleaned);
            } catch (...) {
                promise.setException(std::current_exception());
            }
        });
}

void LLMHost::disableAndPurge()
{
    // Outlives the locked block, so the host's reference to the model is dropped outside the
    // mutex.
    std::shared_ptr<LlamaChat> released;
    {
        const std::lock_guard lock(m_mutex);
        // The setting is read again under the lock, so a purge requested before the user turned it
        // back on deletes nothing.
        if (m_options.isWanted && m_options.isWanted())
            return;
        if (m_load) {
            *m_load->cancelled = true;
            m_load.reset();
        }
        released = std::move(m_chat);
        // A running generation stops at its next step and lets go of the model itself.
        if (released)
            released->stopAll();
        setStatusLocked(Status::idle);
        pushPhaseLocked(Phase::idle());
        // Still under the lock, so no new load can start while its folder is being deleted.
        removeDownloadFolder();
    }
}

void LLMHost::followSetting()
{
    QThreadPool* pool = &m_requestPool;
    // The setting is read when the task runs, not when it is queued, so after quick toggles the
    // last task follows the final value.
    pool->start([this] {
        if (!m_options.isWanted || m_options.isWanted())
            prepare();
        else
            disableAndPurge();
    });
}

void LLMHost::setStatusLocked(Status status)
{
    m_status = status;
}

void LLMHost::pushPhaseLocked(Phase phase)
{
    // Sent while the state lock is held, so the interface sees phases in the host's order.
    PostProcModelState* state = &m_state;
    QMetaObject::invokeMethod(
        state, [state, phase] { state->set(phase); }, Qt::QueuedConnection);
}

void LLMHost::removeDownloadFolder() const
{
    const QFileInfo info(m_options.downloadBase);
    // A symbolic link is removed as a link and its target left alone; the link test also catches a
    // dangling one, for which exists() is false.
    if (info.isDir() && !info.isSymLink())
        QDir(m_options.downloadBase).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(m_options.downloadBase);
}
