#pragma once

#include "Murlowe/ui/HoverRow.h"
#include "Murlowe/ui/RoundedPanel.h"

#include <functional>

// A contact card of the help screen: a coloured icon tile, a title over a subtitle and a mark of
// where it leads that brightens while the pointer is over the card. The whole card is the button.
class ContactRow : public HoverRow {
    Q_OBJECT
public:
    // A sheet of this window takes a chevron; a mail program or a web page, the external-link mark.
    enum class Destination { sheet, outside };

    ContactRow(QString title, QString subtitle, QString icon, RoundedPanel::BrushMaker iconBackground,
               Destination destination, std::function<void()> action, QWidget* parent = nullptr);

    QString markSymbol() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    QString m_icon;
    RoundedPanel::BrushMaker m_iconBackground;
    Destination m_destination;
};
