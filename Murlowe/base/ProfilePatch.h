#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A change of the profile: only the fields that are set are sent, never as null.
struct ProfilePatch {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> birthDate; // "yyyy-MM-dd"
    std::optional<QString> phone;
    std::optional<bool> marketingOptIn;

    QJsonObject toJson() const;

    bool operator==(const ProfilePatch& other) const = default;
};
