/*
 * Paints a rounded box and lays a frameless line edit and an eye button inside it. Both children's
 * signals are passed straight on as the widget's own, so a click on the eye alters nothing by
 * itself. The owner answers through setText and setRevealed; the latter stores the flag, switches
 * the echo mode and has updateEye match the button to it.
 */
#include "Murlowe/account_screens/PasswordField.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
constexpr int kEyeFrame = 28;
constexpr int kEyeSymbol = 15;
constexpr qreal kCornerRadius = 9;
} // namespace

PasswordField::PasswordField(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 6, 11, 6);
    row->setSpacing(0);
    m_input = new QLineEdit(this);
    m_input->setFrame(false);
    m_input->setFont(Widgets::pixelFont(12));
    m_input->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; }")
                               .arg(Theme::navy().name()));
    m_input->setEchoMode(QLineEdit::Password);
    row->addWidget(m_input, 1);
    m_eye = new QToolButton(this);
    m_eye->setAutoRaise(true);
    m_eye->setFixedSize(kEyeFrame, kEyeFrame);
    m_eye->setIconSize(QSize(kEyeSymbol, kEyeSymbol));
    m_eye->setCursor(Qt::PointingHandCursor);
    // Reached with Tab after the password; a click leaves the focus in the field.
    m_eye->setFocusPolicy(Qt::TabFocus);
    m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(m_eye);
    setCursor(Qt::IBeamCursor);
    setFocusProxy(m_input);

    // textEdited fires for the user's edits and not for setText, so text handed in by the owner
    // does not come back as an edit.
    connect(m_input, &QLineEdit::textEdited, this, &PasswordField::textEdited);
    connect(m_input, &QLineEdit::returnPressed, this, &PasswordField::returnPressed);
    connect(m_eye, &QToolButton::clicked, this, &PasswordField::revealToggled);
    updateEye();
}

void PasswordField::setPlaceholder(const QString& placeholder)
{
    m_input->setPlaceholderText(placeholder);
    m_input->setAccessibleName(placeholder);
    // The box reports the focus its input holds, so a screen reader may land on it as well.
    setAccessibleName(placeholder);
}

void PasswordField::setText(const QString& text)
{
    // Setting a QLineEdit's text moves the cursor to the end and clears the undo history, so equal
    // text handed back after an edit in the middle is not written again.
    if (m_input->text() != text)
        m_input->setText(text);
}

void PasswordField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    m_input->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    updateEye();
}

void PasswordField::updateEye()
{
    // Icon and label tell what a click will do, not the present state: the slashed eye appears
    // while the password is readable.
    const QString symbol = m_revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
    m_eye->setIcon(QIcon(Theme::symbol(symbol, Theme::textSecondary(), kEyeSymbol, devicePixelRatioF())));
    const QString label =
        L(m_revealed ? QStringLiteral("auth.password.hide") : QStringLiteral("auth.password.show"));
    m_eye->setAccessibleName(label);
    m_eye->setToolTip(label);
}

void PasswordField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the border inside: at
    // width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Theme::cardBackground());
    painter.setPen(QPen(Theme::hairline(), 1));
    painter.drawPath(path);
}

void PasswordField::mousePressEvent(QMouseEvent* event)
{
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}
