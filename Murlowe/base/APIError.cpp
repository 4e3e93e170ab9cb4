#include "Murlowe/base/APIError.h"

#include "Murlowe/base/Localization.h"

APIError APIError::serverError(int statusCode)
{
    APIError error(Kind::ServerError);
    error.m_statusCode = statusCode;
    return error;
}

APIError APIError::conflict(std::optional<QString> detail)
{
    APIError error(Kind::Conflict);
    error.m_detail = std::move(detail);
    return error;
}

APIError APIError::validation(std::optional<QString> detail)
{
    APIError error(Kind::Validation);
    error.m_detail = std::move(detail);
    return error;
}

APIError APIError::other(QString message, int statusCode)
{
    APIError error(Kind::Other);
    error.m_message = std::move(message);
    error.m_statusCode = statusCode;
    return error;
}

APIError APIError::network()
{
    return APIError(Kind::Network);
}
APIError APIError::unauthorized()
{
    return APIError(Kind::Unauthorized);
}
APIError APIError::forbidden()
{
    return APIError(Kind::Forbidden);
}
APIError APIError::rateLimited()
{
    return APIError(Kind::RateLimited);
}
APIError APIError::decoding()
{
    return APIError(Kind::Decoding);
}

QString APIError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::ServerError:
    case Kind::Forbidden:
        return L(QStringLiteral("error.server"));
    case Kind::Conflict:
        return L(QStringLiteral("error.conflict"));
    case Kind::Validation:
        return L(QStringLiteral("error.validation"));
    case Kind::Other:
        return m_message;
    case Kind::Network:
        return L(QStringLiteral("error.network"));
    case Kind::Unauthorized:
        return L(QStringLiteral("error.auth_expired"));
    case Kind::RateLimited:
        return L(QStringLiteral("error.rate_limit"));
    case Kind::Decoding:
        return L(QStringLiteral("error.decoding"));
    }
    return {};
}
