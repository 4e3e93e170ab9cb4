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
    QByteArray archiveSha256; // as signed in the feed
    QString description;      // release notes, HTML or plain text; may be empty
};
