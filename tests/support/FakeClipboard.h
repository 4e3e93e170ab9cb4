#pragma once

#include "Murlowe/platform/Clipboard.h"

#include <QStringList>
#include <algorithm>

// Records what is put on the clipboard and on the primary selection. Another program may hold the
// clipboard: the next `refusals` texts do not stay there.
class FakeClipboard final : public Clipboard {
public:
    QStringList texts;
    QStringList selectionTexts;
    int refusals = 0;

    bool setText(const QString& text) override
    {
        texts << text;
        m_held = refusals == 0;
        refusals = std::max(0, refusals - 1);
        return m_held;
    }
    bool holdsText() override { return m_held; }
    void setSelectionText(const QString& text) override { selectionTexts << text; }

private:
    bool m_held = false;
};
