#include "Murlowe/account/APIConfig.h"

#include "Murlowe/base/AddressRule.h"
#include "Murlowe/platform/SystemLog.h"

#include <QCoreApplication>

namespace APIConfig {

namespace {

std::optional<QUrl> parsedOverride(const QString& text, const QString& source)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!AddressRule::isAcceptableOverride(url)) {
        SystemLog::warning(QStringLiteral("Murlowe: ignoring %1 %2 — only https, or http to this machine")
                               .arg(source, url.toDisplayString()));
        return std::nullopt;
    }
    return url;
}

} // namespace

QUrl builtInBaseURL()
{
    return QUrl(QStringLiteral(MURLOWE_API_BASE_DEFAULT));
}

QUrl resolveBaseURL(const QStringList& arguments, const std::optional<QString>& environmentValue)
{
    const qsizetype flag = arguments.indexOf(QStringLiteral("--api-base"));
    if (flag >= 0 && flag + 1 < arguments.size()) {
        if (const auto url = parsedOverride(arguments[flag + 1], QStringLiteral("--api-base")))
            return *url;
    }
    if (environmentValue) {
        if (const auto url = parsedOverride(*environmentValue, QStringLiteral("MURLOWE_API_BASE")))
            return *url;
    }
    return builtInBaseURL();
}

QUrl baseURL()
{
    const QStringList arguments =
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet("MURLOWE_API_BASE"))
        environment = qEnvironmentVariable("MURLOWE_API_BASE");
    return resolveBaseURL(arguments, environment);
}

QUrl appendPath(const QUrl& base, const QByteArray& encodedPath)
{
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl url = base;
    url.setPath(path + QString::fromLatin1(encodedPath), QUrl::TolerantMode);
    return url;
}

std::optional<QByteArray> pathSegment(const QString& value)
{
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    return QUrl::toPercentEncoding(value);
}

} // namespace APIConfig
