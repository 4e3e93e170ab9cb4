#pragma once

#include "Murlowe/base/Me.h"

// The answer to every sign-in, sign-up and token refresh.
struct AuthResult {
    QString token;
    QString refreshToken;
    Me user;
    std::optional<bool> isNew;

    static std::optional<AuthResult> fromJson(const QJsonValue& value,
                                              DateCoding dates = DateCoding::Iso8601);
    QJsonObject toJson(DateCoding dates = DateCoding::Iso8601) const;

    bool operator==(const AuthResult& other) const = default;
};
