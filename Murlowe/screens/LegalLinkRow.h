#pragma once

#include <QAbstractButton>
#include <functional>

// A link row of the help screen's legal card: a title and an arrow; the whole padded row is the
// button, shaded while the pointer is over it.
class LegalLinkRow : public QAbstractButton {
    Q_OBJECT
public:
    LegalLinkRow(QString title, std::function<void()> action, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    bool m_hovering = false;
};
