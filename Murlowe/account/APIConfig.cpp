/*
 * Resolves the base address of the account service and builds request paths on it. A value handed
 * to useArgumentValue is kept behind a lock, and baseURL copies it out, reads the environment and
 * passes both to resolveBaseURL. That tries them in order through parsedOverride and ends at the
 * built-in address, so a caller gets a URL even when both overrides are refused. Request code then
 * joins its path on with appendPath, with variable parts first encoded by pathSegment.
 */
#include "Murlowe/account/APIConfig.h"

#include "Murlowe/base/AddressRule.h"
#include "Murlowe/platform/SystemLog.h"

#include <QMutex>

namespace APIConfig {

namespace {

// An empty, malformed or refused text gives nullopt, which resolveBaseURL takes as "try the next
// source": a bad --api-base still lets a good MURLOWE_API_BASE win.
std::optional<QUrl> parsedOverride(const QString& text, const QString& source)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!AddressRule::isAcceptableOverride(url)) {
        // The address is resolved for every request; the refusal is news once.
        SystemLog::warningOnce(QStringLiteral("Murlowe: ignoring %1 %2 — only https, or http to this machine")
                                   .arg(source, url.toDisplayString()));
        return std::nullopt;
    }
    return url;
}

// Set by the composition root before any client is made, read by the clients' threads.
QMutex g_argumentLock;
std::optional<QString> g_argumentValue;

} // namespace

void useArgumentValue(std::optional<QString> value)
{
    const QMutexLocker lock(&g_argumentLock);
    g_argumentValue = std::move(value);
}

QUrl builtInBaseURL()
{
    return QUrl(QStringLiteral(MURLOWE_API_BASE_DEFAULT));
}

QUrl resolveBaseURL(const std::optional<QString>& argumentValue,
                    const std::optional<QString>& environmentValue)
{
    if (argumentValue) {
        if (const auto url = parsedOverride(*argumentValue, QStringLiteral("--api-base")))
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
    std::optional<QString> argument;
    {
        // The lock covers the copy alone, so parsing and logging happen without holding it.
        const QMutexLocker lock(&g_argumentLock);
        argument = g_argumentValue;
    }
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet("MURLOWE_API_BASE"))
        environment = qEnvironmentVariable("MURLOWE_API_BASE");
    return resolveBaseURL(argument, environment);
}

// Trailing slashes of the base are cut first: a base path "/svc/" with "/api/v1/events" gives
// "/svc/api/v1/events", not a double slash. TolerantMode keeps escapes already in the path; the
// default DecodedMode would turn the "%" of "%2F" into "%25".
QUrl appendPath(const QUrl& base, const QByteArray& encodedPath)
{
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl url = base;
    url.setPath(path + QString::fromLatin1(encodedPath), QUrl::TolerantMode);
    return url;
}

// A slash inside the value is encoded too, so "a/b" becomes "a%2Fb" and stays one segment.
std::optional<QByteArray> pathSegment(const QString& value)
{
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return std::nullopt;
    return QUrl::toPercentEncoding(value);
}

} // namespace APIConfig
