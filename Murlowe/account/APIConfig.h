#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// Where the account service is.
namespace APIConfig {

// "--api-base" from the command line, else MURLOWE_API_BASE, else the built-in address; the variable
// is read anew on every use. An override must be https, or http to a loopback host.
QUrl baseURL();
QUrl builtInBaseURL();
QUrl resolveBaseURL(const std::optional<QString>& argumentValue,
                    const std::optional<QString>& environmentValue);

// The "--api-base" value of this run's command line, as the one reader of the arguments found it;
// unset: none was given.
void useArgumentValue(std::optional<QString> value);

inline const QString keychainRefreshKey = QStringLiteral("refresh_token");

// `base` with an already percent-encoded path such as "/api/v1/users/me" appended to its own path.
QUrl appendPath(const QUrl& base, const QByteArray& encodedPath);

// One path segment with everything but the unreserved characters percent-encoded. "." and ".."
// would change the path once a URL is normalised, so they give nothing.
std::optional<QByteArray> pathSegment(const QString& value);

} // namespace APIConfig
