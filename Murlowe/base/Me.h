#pragma once

#include "Murlowe/base/AuthProvider.h"
#include "Murlowe/base/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// The signed-in account as the service returns it. JSON keys are the field names.
struct Me {
    QString email;
    QString displayName;
    AuthProvider provider = AuthProvider::Email;
    QDateTime memberSince;
    std::optional<bool> emailConfirmed;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> birthDate; // "yyyy-MM-dd", neither checked nor converted
    std::optional<QString> phone;
    std::optional<bool> marketingOptIn;

    static std::optional<Me> fromJson(const QJsonValue& value, DateCoding dates = DateCoding::Iso8601);
    QJsonObject toJson(DateCoding dates = DateCoding::Iso8601) const;

    bool operator==(const Me& other) const = default;
};
