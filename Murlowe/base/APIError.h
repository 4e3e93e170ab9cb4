#pragma once

#include <QString>
#include <optional>

// Every failure of the account service or the way to it. Thrown as FailureOf<APIError>
// (Murlowe/base/Failure.h) through the QFutures of APIClientProtocol.
class APIError {
public:
    enum class Kind {
        ServerError,  // status 500-599
        Conflict,     // 409, with the service's detail
        Validation,   // 422, with the service's detail
        Other,        // any other status, or a failure the client describes itself
        Network,      // the request did not reach the service or no answer came back
        Unauthorized, // 401 after one refresh, or no stored refresh token
        Forbidden,    // 403
        RateLimited,  // 429
        Decoding,     // the answer cannot be read as the expected record
    };

    static APIError serverError(int statusCode);
    static APIError conflict(std::optional<QString> detail = std::nullopt);
    static APIError validation(std::optional<QString> detail = std::nullopt);
    // `statusCode` is the answer's status when the failure is one, else 0.
    static APIError other(QString message, int statusCode = 0);
    static APIError network();
    static APIError unauthorized();
    static APIError forbidden();
    static APIError rateLimited();
    static APIError decoding();

    Kind kind() const { return m_kind; }
    // ServerError, and Other made from an answer; 0 otherwise.
    int statusCode() const { return m_statusCode; }
    // Conflict and Validation only; never shown by localizedDescription().
    const std::optional<QString>& detail() const { return m_detail; }
    // Other only.
    const QString& message() const { return m_message; }

    // Looked up anew on every call, in the interface language of that moment.
    QString localizedDescription() const;

    bool operator==(const APIError& other) const = default;

private:
    explicit APIError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_statusCode = 0;
    std::optional<QString> m_detail;
    QString m_message;
};
