#pragma once

#include <QAbstractButton>
#include <functional>

// The full-width button of the sign-in screen: an icon and a semibold title centred on a rounded
// rectangle of radius 12, in one of three looks. Disabled, it is drawn at half opacity.
class AuthButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { FilledDark, Outlined, Accent };
    // Draws the icon into its square; `foreground` is the colour for icons without their own.
    using Leading = std::function<void(QPainter& painter, const QRectF& square, const QColor& foreground)>;

    AuthButton(const QString& title, Style style, int leadingSize, Leading leading,
               QWidget* parent = nullptr);

    // A system symbol in the foreground colour.
    static Leading symbol(const QString& name);

    Style style() const { return m_style; }
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    int m_leadingSize;
    Leading m_leading;
};
