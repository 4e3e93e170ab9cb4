#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QAbstractButton>
#include <functional>

class QLabel;
class SymbolButton;

// One term in the glossary list: clicking it opens the term; its delete button shows under the
// pointer only.
class EntryRow : public QAbstractButton {
    Q_OBJECT
public:
    EntryRow(GlossaryEntry entry, std::function<void()> onTap, std::function<void()> onDelete,
             QWidget* parent = nullptr);

    const GlossaryEntry& entry() const { return m_entry; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // "No variants yet" or the counted variants.
    static QString caption(const GlossaryEntry& entry);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    GlossaryEntry m_entry;
    bool m_hovering = false;
    SymbolButton* m_delete = nullptr;
};
