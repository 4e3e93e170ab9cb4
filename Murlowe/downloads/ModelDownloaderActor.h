#pragma once

#include "Murlowe/downloads/ModelDownloader.h"

#include <QObject>
#include <QPromise>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ModelDownloaderError;
class QNetworkAccessManager;

// The downloader's own thread: the install test, the slots and the transfers.
class ModelDownloader::Actor : public QObject {
public:
    Actor(ModelLocations locations, Options options, QThreadPool& unpackPool);
    ~Actor() override;

    void stop();

    // Each answers through its promise.
    void ensure(Model model, const Progress& progress, Joining joining,
                const std::shared_ptr<QPromise<void>>& promise);
    void follow(Model model, const Progress& progress, const std::shared_ptr<QPromise<void>>& promise);
    void fetchFile(const ModelSource& source, const QString& target, const Progress& progress,
                   const std::function<bool()>& isCancelled, const std::shared_ptr<QPromise<void>>& promise);
    void removeIfNotPinnedFile(Model model, const std::shared_ptr<QPromise<bool>>& promise);
    void publishedSource(const QUrl& url, const std::function<bool()>& isCancelled,
                         const std::shared_ptr<QPromise<ModelSource>>& promise);

private:
    template <typename T> static void refuse(QPromise<T>& promise);

    // A caller's own cancellation, or the downloader stopping. Asked on this thread only.
    std::function<bool()> orStopped(const std::function<bool()>& isCancelled) const;

    struct Slot {
        std::vector<std::shared_ptr<QPromise<void>>> waiters;
        std::vector<Progress> listeners;
        std::optional<double> lastFraction;
    };

    bool isInstalled(Model model) const;

    // Called on this thread only, while the install of `model` runs.
    void report(Model model, double fraction);

    void install(Model model);
    QNetworkAccessManager& network();
    static ModelDownloaderError incompleteError(Model model);
    const ModelSource& sourceOf(Model model) const;
    void finish(Model model, std::exception_ptr failure);

    ModelLocations m_locations;
    Options m_options;
    QThreadPool& m_unpackPool;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::map<Model, Slot> m_slots;
    bool m_stopped = false;
};
