#pragma once

#include "Murlowe/platform/Clipboard.h"

#include <QStringList>

// Records what is put on the clipboard and on the primary selection.
class FakeClipboard final : public Clipboard {
public:
    QStringList texts;
    QStringList selectionTexts;
    void setText(const QString& text) override { texts << text; }
    void setSelectionText(const QString& text) override { selectionTexts << text; }
};
