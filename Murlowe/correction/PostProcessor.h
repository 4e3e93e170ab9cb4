#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>

class LLMHost;

// A transcript clean-up (punctuation, capitals, word endings). Failures arrive as exceptions in
// the future (FailureOf<PostProcessingError> and others); cancelling the future asks it to stop.
class PostProcessor {
public:
    virtual ~PostProcessor() = default;
    virtual QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) = 0;
    // Whether the text is sent off this machine.
    virtual bool leavesDevice() const = 0;
};

class NoOpPostProcessor final : public PostProcessor {
public:
    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override;
    bool leavesDevice() const override { return false; }
};

// On the program's model; `host` must outlive the calls to process().
class LocalLLMPostProcessor final : public PostProcessor {
public:
    explicit LocalLLMPostProcessor(LLMHost& host);
    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override;
    bool leavesDevice() const override { return false; }

private:
    LLMHost& m_host;
};

// Reserved for a service-side clean-up; sends nothing anywhere. Made only when the build's provider
// is the Russian cloud one, which no build here chooses (the local model is the provider).
class RussianCloudPostProcessor final : public PostProcessor {
public:
    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override;
    bool leavesDevice() const override { return true; }
};
