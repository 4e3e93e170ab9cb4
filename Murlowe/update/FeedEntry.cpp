/*
 * Serialises a release into the exact bytes its signature is checked against. Field order, names
 * and line breaks are part of those bytes, so a change to one of them invalidates existing
 * signatures.
 */
#include "Murlowe/update/FeedEntry.h"

namespace {

void appendField(QByteArray& message, const char* name, const QByteArray& value)
{
    message += name;
    // The count is in bytes, not characters: build 42 becomes "build 2\n42\n".
    message += ' ' + QByteArray::number(value.size()) + '\n' + value + '\n';
}

} // namespace

QByteArray FeedEntry::signedMessage() const
{
    QByteArray message = "murlowe-update-entry 1\n";
    appendField(message, "version", version.toUtf8());
    appendField(message, "build", QByteArray::number(build));
    appendField(message, "arch", architecture.toUtf8());
    appendField(message, "url", url.toUtf8());
    appendField(message, "length", QByteArray::number(length));
    appendField(message, "sha256", sha256.toHex());
    appendField(message, "notes", notes.toUtf8());
    return message;
}
