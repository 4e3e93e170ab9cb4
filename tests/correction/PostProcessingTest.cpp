/*
 * Checks the race that PostProcessing::run() holds between a processor's future and a time limit.
 * The result is the processor's trimmed answer, or the raw text when the processor fails, throws,
 * answers with blanks or is too late. Each stub processor below stands for one outcome, and
 * ManualScheduler lets the limit pass only when a test calls advance(). finished() collects the
 * result, and LogCapture shows what a fallback leaves in the log.
 */
#include "Murlowe/correction/PostProcessing.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/PostProcessingError.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualScheduler.h"

#include <QPromise>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Differs from the stub answers, so comparing a result with it tells which side of the race won.
const QString kRaw = u"сырой текст"_qs;

// Answers with a future the test holds, so it decides when (and whether) the processor finishes.
class HeldProcessor final : public PostProcessor {
public:
    // Starting the promise makes its future count as running. There is a single promise, so each
    // object serves one run.
    QFuture<QString> process(const QString&, const QList<GlossaryEntry>&) override
    {
        promise.start();
        return promise.future();
    }
    bool leavesDevice() const override { return false; }
    // Public so that a test can deliver the answer late and see whether the run cancelled it.
    QPromise<QString> promise;
};

// Its future is already finished when run() receives it, so this answer can win even against a
// limit of zero.
class AnsweringProcessor final : public PostProcessor {
public:
    explicit AnsweringProcessor(QString answer) : m_answer(std::move(answer)) {}
    QFuture<QString> process(const QString&, const QList<GlossaryEntry>&) override
    {
        return QtFuture::makeReadyFuture(m_answer);
    }
    bool leavesDevice() const override { return false; }

private:
    QString m_answer;
};

// Reports the failure through the future, after process() has returned normally.
class FailingProcessor final : public PostProcessor {
public:
    QFuture<QString> process(const QString&, const QList<GlossaryEntry>&) override
    {
        return QtFuture::makeExceptionalFuture<QString>(
            FailureOf(PostProcessingError{PostProcessingError::Code::modelNotReady}));
    }
    bool leavesDevice() const override { return false; }
};

// Throws out of process() itself, so the caller gets no future at all; run() has to turn this into
// a fallback too.
class ThrowingProcessor final : public PostProcessor {
public:
    QFuture<QString> process(const QString&, const QList<GlossaryEntry>&) override
    {
        throwFailure(PostProcessingError{PostProcessingError::Code::notImplemented});
    }
    bool leavesDevice() const override { return false; }
};

// Waits in real time, up to five seconds, while events are processed; this is separate from the
// ManualScheduler clock. A run that hangs gives the marker text, and so a failed comparison, where
// result() would block the test.
QString finished(QFuture<QString> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        return u"<still running>"_qs;
    return future.result();
}

// Finite, but out of reach unless a test advances the scheduler this far, so it cannot end the
// race by itself.
constexpr double kNever = 3600.0;

// Only the ends are trimmed: the line break and indent inside the first answer stay. Blank and
// null answers both give the raw text.
TEST(PostProcessingTest, TakesTheProcessorsAnswerTrimmed)
{
    ManualScheduler deadlines;
    const struct {
        std::shared_ptr<PostProcessor> processor;
        QString expected;
    } cases[] = {
        {std::make_shared<AnsweringProcessor>(u"  Готово,\n  текст.\n"_qs), u"Готово,\n  текст."_qs},
        {std::make_shared<NoOpPostProcessor>(), kRaw}, // an answer equal to the input counts too
        {std::make_shared<AnsweringProcessor>(u" \n\t"_qs), kRaw},
        {std::make_shared<AnsweringProcessor>(QString()), kRaw},
    };
    for (const auto& item : cases)
        EXPECT_EQ(finished(PostProcessing::run(item.processor, kRaw, {}, deadlines, kNever)), item.expected);
}

// The scheduler is never advanced, so a fallback that waited for the limit would come back as the
// marker from finished().
TEST(PostProcessingTest, FailuresFallBackAtOnceWithoutWaitingForTheLimit)
{
    ManualScheduler deadlines;
    const std::shared_ptr<PostProcessor> processors[] = {std::make_shared<FailingProcessor>(),
                                                         std::make_shared<ThrowingProcessor>(),
                                                         std::make_shared<RussianCloudPostProcessor>()};
    for (const auto& processor : processors)
        EXPECT_EQ(finished(PostProcessing::run(processor, kRaw, {}, deadlines, kNever)), kRaw);
}

TEST(PostProcessingTest, ReturnsTheRawTextAtTheDeadlineAndCancelsTheProcessor)
{
    ManualScheduler deadlines;
    auto slow = std::make_shared<HeldProcessor>();
    QFuture<QString> result = PostProcessing::run(slow, kRaw, {}, deadlines, 0.05);
    // Stops just short of the 0.05 limit; the next advance adds the missing 0.001 and reaches it.
    deadlines.advance(0.049);
    EXPECT_FALSE(result.isFinished());
    // The processor never finishes on its own: the limit alone ends the race.
    deadlines.advance(0.001);
    EXPECT_EQ(finished(result), kRaw);
    // The cancellation has to travel back to the processor's own promise, so that it can stop
    // working.
    EXPECT_TRUE(slow->promise.isCanceled());

    // The late answer must neither replace the raw text nor be added beside it, hence the check
    // for exactly one result.
    slow->promise.addResult(u"Поздний ответ."_qs);
    slow->promise.finish();
    EXPECT_EQ(result.result(), kRaw);
    EXPECT_EQ(result.resultCount(), 1);
}

// Zero, negative and NaN limits all count as already due. A held processor loses to them, while
// one that has finished by the time of the call still wins.
TEST(PostProcessingTest, ZeroAndInvalidLimitsLetOnlyAFinishedProcessorWin)
{
    const double limits[] = {0.0, -1.0, std::nan("")};
    for (const double limit : limits) {
        ManualScheduler deadlines;
        auto slow = std::make_shared<HeldProcessor>();
        QFuture<QString> held = PostProcessing::run(slow, kRaw, {}, deadlines, limit);
        QFuture<QString> answered =
            PostProcessing::run(std::make_shared<AnsweringProcessor>(u"Да."_qs), kRaw, {}, deadlines, limit);
        // Runs what is due now without moving the clock.
        deadlines.advance(0);
        EXPECT_EQ(finished(held), kRaw);
        EXPECT_EQ(finished(answered), u"Да.");
        slow->promise.finish();
    }
}

TEST(PostProcessingTest, WithoutALimitWaitsForTheProcessor)
{
    ManualScheduler deadlines;
    auto slow = std::make_shared<HeldProcessor>();
    QFuture<QString> result =
        PostProcessing::run(slow, kRaw, {}, deadlines, std::numeric_limits<double>::infinity());
    // With an infinite limit even this jump must not end the race; only the processor can.
    deadlines.advance(1e9);
    EXPECT_FALSE(result.isFinished());
    slow->promise.addResult(u"Готово."_qs);
    slow->promise.finish();
    EXPECT_EQ(finished(result), u"Готово.");
}

// The user still gets the text as recognised; the log says why the clean-up was left out.
TEST(PostProcessingTest, LogsEachFailureOnceAtWarningWithItsReason)
{
    // The expected reasons come from the same errors the stubs raise, so the test does not depend
    // on their wording or language.
    const QString modelNotReady =
        PostProcessingError{PostProcessingError::Code::modelNotReady}.localizedDescription();
    const QString notImplemented =
        PostProcessingError{PostProcessingError::Code::notImplemented}.localizedDescription();
    const QString timedOut = PostProcessingError{PostProcessingError::Code::timedOut}.localizedDescription();
    const QString empty = PostProcessingError{PostProcessingError::Code::emptyResult}.localizedDescription();
    const struct {
        std::shared_ptr<PostProcessor> processor;
        QString reason; // empty: a good answer, nothing to log
    } cases[] = {
        {std::make_shared<FailingProcessor>(), modelNotReady},
        {std::make_shared<ThrowingProcessor>(), notImplemented},
        {std::make_shared<AnsweringProcessor>(u" \n"_qs), empty},
        {std::make_shared<AnsweringProcessor>(u"Готово."_qs), QString()},
    };
    for (const auto& item : cases) {
        // The capture and the scheduler are new for each case, so the line count belongs to one
        // run.
        const LogCapture log;
        ManualScheduler deadlines;
        finished(PostProcessing::run(item.processor, kRaw, {}, deadlines, kNever));
        // Passes the limit after the run has ended. A deadline still armed would log a timeout
        // here, and the count of lines would be wrong.
        deadlines.advance(kNever);
        const QStringList lines = log.lines();
        if (item.reason.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            continue;
        }
        // Fatal on a mismatch because the checks after it read the first line.
        ASSERT_EQ(lines.size(), 1) << item.reason.toStdString() << ": " << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(item.reason)) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains(kRaw)) << "dictated text stays out of the log";
        EXPECT_EQ(log.levelOf(item.reason), SystemLog::Level::warning);
    }

    // The timeout needs a held processor and a moving clock, so it stands outside the table. The
    // late answer afterwards must not add a second line.
    const LogCapture log;
    ManualScheduler deadlines;
    auto slow = std::make_shared<HeldProcessor>();
    QFuture<QString> result = PostProcessing::run(slow, kRaw, {}, deadlines, 0.05);
    deadlines.advance(0.05);
    EXPECT_EQ(finished(result), kRaw);
    slow->promise.addResult(u"Поздний ответ."_qs);
    slow->promise.finish();
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines()[0].contains(timedOut)) << log.lines()[0].toStdString();
    EXPECT_EQ(log.levelOf(timedOut), SystemLog::Level::warning);
}

} // namespace
