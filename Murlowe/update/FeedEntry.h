#pragma once

#include <QByteArray>
#include <QString>

// One release of the feed as its publisher signs it: every field the update window shows or the
// installer relies on, the archive bound to it by its SHA-256.
struct FeedEntry {
    QString version = {}; // as the feed gives it
    qint64 build = 0;
    QString architecture = {};
    QString url = {}; // as the feed gives it, perhaps relative to the feed
    qint64 length = 0;
    QByteArray sha256 = {}; // of the archive, 32 bytes
    QString notes = {};     // empty when the feed gives none

    // What the signature covers: a first line naming the format, then each field as
    // "<name> <byte count>\n<bytes>\n", so that no field's text can pass for another's.
    QByteArray signedMessage() const;
};
