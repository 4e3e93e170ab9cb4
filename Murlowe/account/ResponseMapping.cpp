/*
 * Turns an HTTP status and body into the client's error, or nothing for a 2xx status, using the
 * body's "detail" as the message where the error carries one.
 */
#include "Murlowe/account/ResponseMapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ResponseMapping {

std::optional<APIError> errorFor(int status, const QByteArray& body)
{
    if (status >= 200 && status <= 299)
        return std::nullopt;
    switch (status) {
    case 401:
        return APIError::unauthorized();
    case 403:
        return APIError::forbidden();
    case 409:
        return APIError::conflict(extractDetail(body));
    case 422:
        return APIError::validation(extractDetail(body));
    case 429:
        return APIError::rateLimited();
    default:
        break;
    }
    if (status >= 500 && status <= 599)
        return APIError::serverError(status);
    // A 404 whose detail is "No such term" becomes "HTTP 404: No such term"; without a readable
    // detail it stays "HTTP 404".
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (const auto detail = extractDetail(body))
        text += QStringLiteral(": ") + *detail;
    return APIError::other(text, status);
}

// Accepts a detail that is a string or an array of objects with a "msg" string; other shapes give
// nothing.
std::optional<QString> extractDetail(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QStringLiteral("detail"));
    if (detail.isString())
        return detail.toString();
    if (!detail.isArray())
        return std::nullopt;
    QStringList messages;
    for (const QJsonValue& item : detail.toArray()) {
        const QJsonValue message = item.toObject().value(QStringLiteral("msg"));
        // One item of another shape discards the messages already collected.
        if (!item.isObject() || !message.isString())
            return std::nullopt;
        messages.append(message.toString());
    }
    // Messages "a" and "b" become "a; b"; an empty array gives an empty string, not nothing.
    return messages.join(QStringLiteral("; "));
}

} // namespace ResponseMapping
