#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// One release of the feed that this installation may move to.
struct UpdateItem {
    QString displayVersion;
    qint64 build = 0;
    QString architecture;
    QUrl archiveUrl;
    qint64 archiveLength = 0;
    QByteArray signature; // Ed25519, 64 bytes
    QString description;  // release notes, HTML or plain text; may be empty
};
