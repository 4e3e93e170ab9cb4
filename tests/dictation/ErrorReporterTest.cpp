/*
 * Checks how failures become reports and log lines. A callback stands in for the sender and
 * collects what would go out in m_sent, while two more callbacks supply the language and the time
 * from fixture fields that tests change between calls. Each report call is logged, but it reaches
 * the sender only if the same where and code were not sent within five minutes and the limit of
 * twenty is not used up. The tests therefore compare the number of calls with the size of m_sent.
 */
#include "Murlowe/dictation/ErrorReporter.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct Sent {
    QString message;
    QString severity;
    QString inputModel;
    QMap<QString, QString> context;
};

class ErrorReporterTest : public testing::Test {
protected:
    QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    QString m_language = QStringLiteral("ru");
    QList<Sent> m_sent;
    // The callbacks read the fixture's fields when they are called, so changes to m_language and
    // m_now take effect on the next report. The kind is checked on every send instead of being
    // stored in Sent.
    ErrorReporter m_reporter{[this](const QString& kind, const QString& message, const QString& severity,
                                    const QString& inputModel, const QMap<QString, QString>& context) {
                                 EXPECT_EQ(kind, QStringLiteral("auto"));
                                 m_sent.append({message, severity, inputModel, context});
                             },
                             [this] { return m_language; }, [this] { return m_now; }};
};

TEST_F(ErrorReporterTest, BuildsTheReport)
{
    // The detail is far longer than a report carries: of its 1000 characters the first 300 are
    // sent.
    m_reporter.report(QStringLiteral("stopAndTranscribe"), QStringLiteral("transcribe_failed"),
                      QString(1000, 'x'));
    // Changed after the first report to show that the language is looked up for each report and
    // not once at construction.
    m_language = QStringLiteral("en");
    m_reporter.report(QStringLiteral("startRecording"), QStringLiteral("mic_denied"), std::nullopt);
    ASSERT_EQ(m_sent.size(), 2);
    EXPECT_EQ(m_sent[0].message, QStringLiteral("[auto] stopAndTranscribe: transcribe_failed"));
    EXPECT_EQ(m_sent[0].severity, QStringLiteral("error"));
    EXPECT_EQ(m_sent[0].inputModel, QStringLiteral("ru"));
    EXPECT_EQ(m_sent[0].context.value(QStringLiteral("detail")), QString(300, 'x'));
    EXPECT_EQ(m_sent[0].context.value(QStringLiteral("where")), QStringLiteral("stopAndTranscribe"));
    EXPECT_EQ(m_sent[1].inputModel, QStringLiteral("en"));
    // Without a detail the key is left out of the context altogether, rather than sent with an
    // empty value.
    EXPECT_FALSE(m_sent[1].context.contains(QStringLiteral("detail")));
    EXPECT_EQ(m_sent[1].context.value(QStringLiteral("code")), QStringLiteral("mic_denied"));
}

TEST_F(ErrorReporterTest, DeduplicatesEachWhereAndCodeForFiveMinutes)
{
    const auto report = [&](const char* where, const char* code) {
        m_reporter.report(QLatin1String(where), QLatin1String(code), std::nullopt);
    };
    report("startRecording", "mic_denied");
    // One second short of the five minutes, so the repeat is still held back.
    m_now = m_now.addSecs(299);
    report("startRecording", "mic_denied");   // dropped
    report("startRecording", "start_failed"); // another code
    report("other", "mic_denied");            // another where
    // The window runs from the report that was sent. Had the one dropped at 299 s renewed it, this
    // repeat would be dropped as well.
    m_now = m_now.addSecs(1);
    report("startRecording", "mic_denied"); // 300 s after the first
    // Five calls, one of them dropped.
    EXPECT_EQ(m_sent.size(), 4);
}

TEST_F(ErrorReporterTest, SendsAtMostTwentyPerRun)
{
    // Each code from 0 to 20 is different, so deduplication holds none back and the 21st is
    // stopped by the limit alone.
    for (int i = 0; i < 21; ++i)
        m_reporter.report(QStringLiteral("where"), QString::number(i), std::nullopt);
    // An hour is well past the five-minute window, so code "0" could be sent again if the limit
    // did not still apply.
    m_now = m_now.addSecs(3600);
    m_reporter.report(QStringLiteral("where"), QStringLiteral("0"), std::nullopt);
    EXPECT_EQ(m_sent.size(), 20);
}

// Reports go nowhere when the account lives on this computer, and a sent one may be lost: the log is
// the one trace a failure keeps, even when its report is held back.
TEST_F(ErrorReporterTest, LogsEveryFailureOnceWithItsReason)
{
    const LogCapture log;
    m_reporter.report(QStringLiteral("stopAndTranscribe"), QStringLiteral("transcribe_failed"),
                      QStringLiteral("The model file is damaged."));
    m_reporter.report(QStringLiteral("stopAndTranscribe"), QStringLiteral("transcribe_failed"),
                      QStringLiteral("The model file is damaged.")); // not sent again, logged again
    m_reporter.report(QStringLiteral("startRecording"), QStringLiteral("mic_denied"), std::nullopt);
    EXPECT_EQ(m_sent.size(), 2);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    // The held-back repeat logs exactly what the sent one did, so the log does not tell the two
    // apart.
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_TRUE(lines[0].contains(u"stopAndTranscribe") && lines[0].contains(u"transcribe_failed") &&
                lines[0].contains(u"The model file is damaged."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[2].contains(u"startRecording") && lines[2].contains(u"mic_denied"))
        << lines[2].toStdString();
    EXPECT_EQ(log.levelOf(u"transcribe_failed"_qs), SystemLog::Level::warning);
}

} // namespace
