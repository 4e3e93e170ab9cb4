#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// The one JSON layout of the app's files: keys sorted (case-insensitively, digit runs by value,
// ties by code point), "/" written as "\/", non-ASCII text as UTF-8. Pretty output puts one member
// per line, indented two spaces, as `"key" : value`, with no newline after the last brace.
namespace JsonWriter {

enum class Layout { Pretty, Compact };

QByteArray write(const QJsonValue& value, Layout layout = Layout::Pretty);

// The order keys are written in: true when `a` goes before `b`.
bool keyLess(const QString& a, const QString& b);

} // namespace JsonWriter
