/*
 * Turns an APIError into a short log text by switching on its kind and adding the status code,
 * detail or message where the kind has one.
 */
#include "Murlowe/account/APIErrorText.h"

namespace {

// An absent detail is written as nil without quotes, which keeps it apart from an empty one,
// written as "". Both values go into one arg() call, so a "%1" inside the detail is not replaced.
QString withDetail(const char* name, const std::optional<QString>& detail)
{
    const QString text = QString::fromLatin1(name);
    return detail ? QStringLiteral("%1(\"%2\")").arg(text, *detail) : QStringLiteral("%1(nil)").arg(text);
}

} // namespace

QString logText(const APIError& error)
{
    switch (error.kind()) {
    case APIError::Kind::ServerError:
        return QStringLiteral("serverError(%1)").arg(error.statusCode());
    case APIError::Kind::Conflict:
        return withDetail("conflict", error.detail());
    case APIError::Kind::Validation:
        return withDetail("validation", error.detail());
    case APIError::Kind::Other:
        return QStringLiteral("other(\"%1\")").arg(error.message());
    case APIError::Kind::Network:
        return QStringLiteral("network");
    case APIError::Kind::Unauthorized:
        return QStringLiteral("unauthorized");
    case APIError::Kind::Forbidden:
        return QStringLiteral("forbidden");
    case APIError::Kind::RateLimited:
        return QStringLiteral("rateLimited");
    case APIError::Kind::Decoding:
        return QStringLiteral("decoding");
    }
    // Reached only when the kind matches none of the cases above.
    return QStringLiteral("unknown");
}
