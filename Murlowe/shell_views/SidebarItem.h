#pragma once

#include "Murlowe/shell/AppSection.h"

#include <QAbstractButton>

// One row of the sidebar: the section's icon and title, with a selected and a hover look.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(AppSection section, QWidget* parent = nullptr);

    AppSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Selected wins over hover; neither is transparent.
    QColor background() const;
    void retranslate();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    AppSection m_section;
    bool m_selected = false;
    bool m_hovering = false;
};
