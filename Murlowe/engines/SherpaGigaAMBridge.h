#pragma once

#include <QString>

class SherpaGigaAMBridge {
public:
    // Drops Russian hesitation words, tidies spaces before punctuation, capitalises the start.
    static QString stripFillers(const QString& text);
};
