/*
 * Imitates an engine with delays and canned phrases. Start raises a flag, and the stop that takes
 * it down gets a phrase; both delays are spent on the engines' pool, so callers do not block.
 */
#include "Murlowe/engines/MockWhisperBridge.h"

#include "Murlowe/engines/EngineExecutor.h"

#include <QRandomGenerator>
#include <QtConcurrent>
#include <thread>

const QStringList& MockWhisperBridge::mockPhrases()
{
    static const QStringList phrases = {
        QStringLiteral("Напомни мне завтра в 10 утра созвониться с командой."),
        QStringLiteral("Список покупок: молоко, хлеб, овсянка, кофе."),
        QStringLiteral("Идея для лендинга: показать живую демку диктовки прямо в hero."),
        QStringLiteral("Сделай заметку: проверить авто-вставку в Notion и Slack."),
        QStringLiteral("Тезисы для встречи: метрики, блокеры, план на неделю."),
    };
    return phrases;
}

QFuture<void> MockWhisperBridge::warmUp()
{
    return QtConcurrent::run(EngineExecutor::pool(),
                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}

QFuture<void> MockWhisperBridge::startRecording()
{
    m_isRecording = true;
    return QtFuture::makeReadyFuture();
}

QFuture<QString> MockWhisperBridge::stopAndTranscribe()
{
    // The exchange lets one stop claim a recording: a second stop, or one without a start, gets an
    // empty text at once.
    if (!m_isRecording.exchange(false))
        return QtFuture::makeReadyFuture(QString());
    return QtConcurrent::run(EngineExecutor::pool(), [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const QStringList& phrases = mockPhrases();
        // The bound is exclusive, so five phrases give indexes 0 to 4.
        return phrases.at(QRandomGenerator::global()->bounded(static_cast<int>(phrases.size())));
    });
}

void MockWhisperBridge::shutdown()
{
    // A later stop finds nothing recording; a phrase already under way still arrives.
    m_isRecording = false;
}
