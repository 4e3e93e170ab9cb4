/*
 * Writes each failure to the system log, then passes it to the submit callback unless the same
 * failure was sent recently or the session's cap is reached.
 */
#include "Murlowe/dictation/ErrorReporter.h"

#include "Murlowe/platform/SystemLog.h"

namespace {

constexpr int kSessionCap = 20;
constexpr qint64 kDedupeWindowMs = 300'000;
constexpr qsizetype kDetailLimit = 300;

} // namespace

ErrorReporter::ErrorReporter(Submit submit, std::function<QString()> inputModel, Clock now)
    : m_submit(std::move(submit)), m_inputModel(std::move(inputModel)), m_now(std::move(now))
{
}

void ErrorReporter::report(const QString& where, const QString& code, const std::optional<QString>& detail,
                           const QString& severity)
{
    // Held-back reports, and those with nowhere to go, still leave their trace here.
    SystemLog::warning(QStringLiteral("Murlowe: %1 failed (%2)").arg(where, code) +
                       (detail ? QStringLiteral(": ") + *detail : QString()));

    const QString key = where + QLatin1Char('|') + code;
    const QDateTime now = m_now();
    const auto last = m_lastSentAt.constFind(key);
    // A held-back report does not renew the window, which runs from the last one sent: failures at
    // 0, 4 and 6 minutes send the first and the third.
    if (last != m_lastSentAt.cend() && last->msecsTo(now) < kDedupeWindowMs)
        return;
    if (m_sessionCount >= kSessionCap)
        return;
    // Booked before submitting, so a report lost on the way still uses up its window and its place
    // under the cap.
    m_lastSentAt.insert(key, now);
    ++m_sessionCount;

    QMap<QString, QString> context{{QStringLiteral("where"), where}, {QStringLiteral("code"), code}};
    if (detail)
        context.insert(QStringLiteral("detail"), detail->left(kDetailLimit));
    m_submit(QStringLiteral("auto"), QStringLiteral("[auto] ") + where + QStringLiteral(": ") + code,
             severity, m_inputModel(), context);
}
