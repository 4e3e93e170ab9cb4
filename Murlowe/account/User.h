#pragma once

#include "Murlowe/base/AuthProvider.h"
#include "Murlowe/base/JsonReader.h"
#include "Murlowe/base/Me.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// The signed-in user's profile as the session keeps it and user.json stores it.
struct User {
    QString displayName;
    QString email;
    AuthProvider provider = AuthProvider::Email;
    QDateTime memberSince;
    bool emailConfirmed = true;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> birthDate;
    std::optional<QString> phone;
    bool marketingOptIn = false;

    static User fromMe(const Me& me);
    static std::optional<User> fromJson(const QJsonValue& value, DateCoding dates = DateCoding::Iso8601);
    QJsonObject toJson(DateCoding dates = DateCoding::Iso8601) const;

    // First and last name, trimmed, without the empty ones; none when nothing is left.
    std::optional<QString> profileFullName() const;
    QString headerTitle() const;
    QString initials() const;

    bool operator==(const User& other) const;
};
