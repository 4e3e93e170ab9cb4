#pragma once

#include "Murlowe/base/Failure.h"
#include "Murlowe/downloads/ModelDownloader.h"

#include <QFuture>
#include <QStringList>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

// A tone loud enough to count as voice, at 16 kHz.
inline std::vector<float> tone(double seconds, float amplitude = 0.3f)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / 16000.0));
    return samples;
}

// The failure a finished operation threw, as E; nothing when it succeeded or threw something else.
template <typename E, typename T> std::optional<E> failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const FailureOf<E>& failure) {
        return failure.error();
    } catch (...) {
    }
    return std::nullopt;
}

// The model server's keys on a loopback server with nothing pinned: the tests' generated models
// are checked by their unpacking and completeness tests alone.
inline ModelDownloader::Options unpinnedServer(const QUrl& base, int inactivityTimeoutMs)
{
    ModelDownloader::Options options = ModelDownloader::Options::server(base);
    for (ModelSource* source : {&options.multilingual, &options.russian, &options.whisperCpp})
        *source = ModelSource{source->url, -1, {}};
    options.limits.inactivityTimeoutMs = inactivityTimeoutMs;
    return options;
}
