#pragma once

#include "Murlowe/platform/Clipboard.h"

#include <QStringList>
#include <algorithm>

// Records what is put on the clipboard and on the primary selection. Another program may hold the
// clipboard: the next `refusals` texts do not stay there; or PRIMARY: the next `selectionRefusals`,
// and `selectionHeld` turns false when it takes the selection later.
class FakeClipboard final : public Clipboard {
public:
    QStringList texts;
    QStringList selectionTexts;
    int refusals = 0;
    int selectionRefusals = 0;
    bool selectionHeld = false;
    int selectionChecks = 0;

    bool setText(const QString& text) override
    {
        texts << text;
        m_held = refusals == 0;
        refusals = std::max(0, refusals - 1);
        return m_held;
    }
    // Another program takes the clipboard.
    void take() { m_held = false; }
    bool setSelectionText(const QString& text) override
    {
        selectionTexts << text;
        selectionHeld = selectionRefusals == 0;
        selectionRefusals = std::max(0, selectionRefusals - 1);
        return selectionHeld;
    }
    bool holdsSelectionText() override
    {
        ++selectionChecks;
        return selectionHeld;
    }
    // Another program's text where it holds the selection; ours, the last one set, otherwise.
    Held held(Selection selection, const QString& text) override
    {
        const bool primary = selection == Selection::primary;
        if (!(primary ? selectionHeld : m_held))
            return Held::otherText;
        return (primary ? selectionTexts : texts).constLast() == text ? Held::theText : Held::ourOtherText;
    }

private:
    bool m_held = false;
};
