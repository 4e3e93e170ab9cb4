/*
 * Shows the password rules as rows of an icon and a label and marks the ones the current password
 * meets. The constructor creates the rows blank; setPassword stores the text and refresh asks
 * requirements for the verdicts, which come from PasswordChecker, then restyles the rows in place.
 */
#include "Murlowe/account_screens/RequirementsList.h"

#include "Murlowe/account_screens/PasswordChecker.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIconFrame = 12;
// Has to match the number of entries requirements returns, because refresh uses their index to
// reach m_icons and m_labels.
constexpr int kRowCount = 3;

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}
} // namespace

RequirementsList::RequirementsList(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    for (int i = 0; i < kRowCount; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(this);
        icon->setFixedSize(kIconFrame, kIconFrame);
        icon->setAlignment(Qt::AlignCenter);
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Widgets::pixelFont(11));
        row->addWidget(icon);
        row->addWidget(label, 1);
        column->addLayout(row);
        m_icons.append(icon);
        m_labels.append(label);
    }
    // Gives the rows their text and neutral look before a password is set.
    refresh();
}

// The order of the entries is the order of the rows on screen.
QList<RequirementsList::Req> RequirementsList::requirements(const QString& password)
{
    return {{QStringLiteral("length"), L(QStringLiteral("auth.password.requirement.length")),
             PasswordChecker::hasMinLength(password)},
            {QStringLiteral("digit"), L(QStringLiteral("auth.password.requirement.digit")),
             PasswordChecker::hasDigit(password)},
            {QStringLiteral("uppercase"), L(QStringLiteral("auth.password.requirement.uppercase")),
             PasswordChecker::hasUppercase(password)}};
}

void RequirementsList::setPassword(const QString& password)
{
    m_password = password;
    refresh();
}

void RequirementsList::refresh()
{
    const QList<Req> rows = requirements(m_password);
    for (int i = 0; i < rows.size(); ++i) {
        const Req& req = rows[i];
        QString symbol = QStringLiteral("circle");
        int size = 9;
        QColor iconColor = faded(Theme::textSecondary(), 0.5);
        QColor textColor = Theme::textSecondary();
        // An empty password leaves the rows neutral, with circles at 0.5 opacity. After that,
        // "abc1" ticks the digit row in green, while length and uppercase keep the circle at 0.7.
        if (!m_password.isEmpty() && req.met) {
            symbol = QStringLiteral("checkmark.circle.fill");
            size = 10;
            iconColor = QColor::fromRgbF(0.30f, 0.69f, 0.31f);
            textColor = Theme::navy();
        } else if (!m_password.isEmpty()) {
            iconColor = faded(Theme::textSecondary(), 0.7);
        }
        m_icons[i]->setObjectName(req.id);
        // The symbol's name is kept as a property since it cannot be read back from the pixmap;
        // the object name likewise tells which rule the icon belongs to.
        m_icons[i]->setProperty("symbol", symbol);
        m_icons[i]->setPixmap(Theme::symbol(symbol, iconColor, size, devicePixelRatioF()));
        m_labels[i]->setText(req.label);
        m_labels[i]->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name()));
    }
}
