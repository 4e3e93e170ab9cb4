#pragma once

#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/correction/LLMModelFile.h"
#include "Murlowe/correction/LlamaChat.h"
#include "Murlowe/correction/PostProcModelState.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ModelDownloader;

// Owns the local language model behind the smart clean-up: fetches it into its folder, loads
// it, cleans up one transcript at a time with it, and deletes it when the feature is switched off.
// Callable from any thread; prepare() and disableAndPurge() take effect in the order they are
// called and return at once. Every phase change is published to the model state on its thread.
// The downloader and the model state must outlive it: going, it stops its work and waits for it.
class LLMHost : public QObject {
    Q_OBJECT

public:
    enum class Status { idle, loading, ready, failed, unsupported };
    Q_ENUM(Status)

    struct Options {
        QString downloadBase; // the "llm-model" folder; deleted as a whole on purge
        ModelSource model;
        LlamaChat::Options runtime;
        std::function<bool()> isSupported; // can the runtime run on this machine
        bool warmUpAfterLoad = true;       // evaluate the fixed prompt once the model is loaded
        // Whether the user wants the model now. Requests arrive from tasks that may run out of
        // order, so a prepare() while it is false and a purge while it is true are stale: ignored.
        std::function<bool()> isWanted;
    };

    // The folder under the data directory, the build's pinned model and a thread count that
    // leaves cores to the rest of the desktop.
    static Options defaultOptions(const QString& dataDirectory);

    // The model file is fetched through `downloader`, the one that fetches the speech models.
    LLMHost(Options options, ModelDownloader& downloader, PostProcModelState& state,
            QObject* parent = nullptr);
    ~LLMHost() override;

    // Starts the model's download and load unless it is ready or already loading.
    void prepare();
    // The cleaned text, or `text` itself when the answer breaks the output guards. Fails with
    // PostProcessingError::modelNotReady unless a model is loaded; cancelling stops the generation.
    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary);
    // Cancels a load, releases the model and deletes its download folder.
    void disableAndPurge();
    // prepare() or disableAndPurge(), as the setting (isWanted) stands when it runs: on a thread of
    // the host's own, in the order asked, so the main thread never waits on a purge.
    void followSetting();

    Status status() const;
    QString modelPath() const;

    // About two tokens per three characters of the input, at least 64.
    static int maxTokens(const QString& text);
    // The example turns that precede every transcript.
    static QList<LlamaChat::Message> fewShotHistory();

private:
    struct Load {
        quint64 id = 0;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    void prepareLocked();
    void startLoadLocked();
    void runLoad(quint64 id, const std::shared_ptr<std::atomic_bool>& cancelled);
    void reportProgress(quint64 id, double fraction);
    void markResult(quint64 id, std::shared_ptr<LlamaChat> chat, std::optional<LocalModelError> failure);
    void warmUp(const std::shared_ptr<LlamaChat>& chat, const QList<GlossaryEntry>& glossary);
    void setStatusLocked(Status status);
    void pushPhaseLocked(PostProcModelState::Phase phase);
    void removeDownloadFolder() const;
    // Cancels the load under way and stops the model's evaluations.
    void stopWork();

    const Options m_options;
    ModelDownloader& m_downloader;
    PostProcModelState& m_state;

    mutable std::mutex m_mutex;
    Status m_status = Status::idle;
    std::shared_ptr<LlamaChat> m_chat;
    std::optional<Load> m_load; // the load in flight, or the one that produced m_chat
    quint64 m_lastLoadId = 0;
    QList<GlossaryEntry> m_lastGlossary; // of the last transcript, for the warm-up

    // The setting's requests, one at a time.
    QThreadPool m_requestPool;
    // One load at a time: a cancelled load ends before the next one writes the same file.
    QThreadPool m_loadPool;
    // One evaluation at a time on the model's context.
    QThreadPool m_generationPool;
};
