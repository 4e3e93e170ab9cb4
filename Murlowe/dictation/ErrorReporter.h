#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// Tells the account service about failed dictations without asking the user: one report per
// failure ("where|code") in five minutes, twenty per run. A report that cannot be sent is lost, but
// every failure is written to the system log. Main thread only.
class ErrorReporter {
public:
    using Submit = std::function<void(const QString& kind, const QString& message, const QString& severity,
                                      const QString& inputModel, const QMap<QString, QString>& context)>;
    using Clock = std::function<QDateTime()>;

    ErrorReporter(Submit submit, std::function<QString()> inputModel,
                  Clock now = &QDateTime::currentDateTimeUtc);

    void report(const QString& where, const QString& code, const std::optional<QString>& detail,
                const QString& severity = QStringLiteral("error"));

private:
    Submit m_submit;
    std::function<QString()> m_inputModel;
    Clock m_now;
    QHash<QString, QDateTime> m_lastSentAt;
    int m_sessionCount = 0;
};
