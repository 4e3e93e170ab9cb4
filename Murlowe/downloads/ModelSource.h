#pragma once

#include <QByteArray>
#include <QUrl>

// Where one model file is fetched from and what it must be once fetched.
struct ModelSource {
    QUrl url;
    qint64 size = -1;  // bytes; -1 where nothing is pinned
    QByteArray sha256; // lowercase hex; empty where nothing is pinned

    bool operator==(const ModelSource&) const = default;
};
