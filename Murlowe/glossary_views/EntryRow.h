#pragma once

#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/ui/HoverRow.h"

#include <functional>

class QLabel;
class SymbolButton;

// One term in the glossary list: clicking it opens the term; its delete button shows under the
// pointer only.
class EntryRow : public HoverRow {
    Q_OBJECT
public:
    EntryRow(GlossaryEntry entry, std::function<void()> onTap, std::function<void()> onDelete,
             QWidget* parent = nullptr);

    const GlossaryEntry& entry() const { return m_entry; }
    // "No variants yet" or the counted variants.
    static QString caption(const GlossaryEntry& entry);

    QSize sizeHint() const override;

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    GlossaryEntry m_entry;
    SymbolButton* m_delete = nullptr;
};
