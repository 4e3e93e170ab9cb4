#pragma once

#include "Murlowe/platform/UrlOpener.h"

#include <QList>

// A browser that records the addresses it is given and takes them, or refuses when told to.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return accept;
    }

    QList<QUrl> opened;
    bool accept = true;
};
