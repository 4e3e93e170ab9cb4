#pragma once

#include "Murlowe/ui/RoundedPanel.h"

#include <QAbstractButton>
#include <functional>

// A contact card of the help screen: a coloured icon tile, a title over a subtitle and a mark of
// where it leads that brightens while the pointer is over the card. The whole card is the button.
class ContactRow : public QAbstractButton {
    Q_OBJECT
public:
    // A sheet of this window takes a chevron; a mail program or a web page, the external-link mark.
    enum class Destination { sheet, outside };

    ContactRow(QString title, QString subtitle, QString icon, RoundedPanel::BrushMaker iconBackground,
               Destination destination, std::function<void()> action, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QString markSymbol() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    QString m_icon;
    RoundedPanel::BrushMaker m_iconBackground;
    Destination m_destination;
    bool m_hovering = false;
};
