#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

class JsonReader;

// How an account signs in. On the wire a single string holding the raw value.
enum class AuthProvider { Google, Apple, Yandex, Email };

QString rawValue(AuthProvider provider);
// Any string that is no raw value reads as Email; a value that is not a string fails.
std::optional<AuthProvider> decodeAuthProvider(const QJsonValue& value);
// The "provider" member of a profile record; a missing or non-string value fails the read.
AuthProvider readAuthProvider(JsonReader& reader);
