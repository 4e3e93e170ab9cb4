/*
 * Draws the language capsule itself and keeps the menu behind it. The settings own the language: a
 * click on an entry only stores it there, and refresh() then brings the button's text, the entry
 * names and the checks into line. Nothing here listens to the settings, so whoever changes the
 * language has to see that refresh() is called. sizeHint() and paintEvent() lay out the same row
 * from the same constants and must be changed together.
 */
#include "Murlowe/account_screens/LanguageMenuButton.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kFlagSize = 14;
constexpr int kChevronSize = 8;
constexpr int kGap = 5;
constexpr QSize kPadding(10, 5);

// Horizontal bands, top to bottom.
void paintBands(QPainter& painter, const QRectF& area, const QList<QColor>& bands)
{
    // Expects at least one band. Each top edge is computed from the index, so rounding errors
    // don't add up down the flag.
    const qreal band = area.height() / bands.size();
    for (int i = 0; i < bands.size(); ++i)
        painter.fillRect(QRectF(area.left(), area.top() + i * band, area.width(), band), bands[i]);
}

void paintFlag(QPainter& painter, const QRectF& square, AppLanguage language)
{
    // The flag takes the full width and the middle 64% of the height: in a 14-point square it
    // starts at 2.52 and is 8.96 high.
    const QRectF area(square.left(), square.top() + square.height() * 0.18, square.width(),
                      square.height() * 0.64);
    QPainterPath clip;
    clip.addRoundedRect(area, 2, 2);
    // Rounds the corners of the fills below. Clipping is switched off again before the outline,
    // which would otherwise lose the outer half of its stroke.
    painter.setClipPath(clip);
    // Any value but Ru gets the striped flag, so callers deal with System before they come here.
    if (language == AppLanguage::Ru) {
        paintBands(painter, area, {Qt::white, colorFromHex(0x0039A6), colorFromHex(0xD52B1E)});
    } else {
        QList<QColor> stripes;
        for (int i = 0; i < 7; ++i)
            stripes.append(i % 2 == 0 ? colorFromHex(0xB22234) : QColor(Qt::white));
        paintBands(painter, area, stripes);
        // Four sevenths of the height, so the blue field ends exactly where the fourth of the
        // seven stripes does.
        painter.fillRect(QRectF(area.topLeft(), QSizeF(area.width() * 0.45, area.height() * 4 / 7)),
                         colorFromHex(0x3C3B6E));
    }
    painter.setClipping(false);
    painter.setPen(QPen(Theme::hairline(), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, 2, 2);
}
} // namespace

LanguageMenuButton::LanguageMenuButton(AppSettings& settings, QWidget* parent)
    : QToolButton(parent), m_settings(settings)
{
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setFont(Widgets::pixelFont(11, QFont::DemiBold));
    auto* entries = new QMenu(this);
    for (AppLanguage language : allCases<AppLanguage>()) {
        // Added without a name; refresh() sets the names, so the same code serves a later change
        // of language.
        QAction* action = entries->addAction(flagIcon(language, kFlagSize), QString());
        action->setCheckable(true);
        action->setData(rawValue(language));
        connect(action, &QAction::triggered, this, [this, language] { m_settings.setLanguage(language); });
    }
    setMenu(entries);
    // Comes after setMenu(), because refresh() reads the entries through menu().
    refresh();
}

QIcon LanguageMenuButton::flagIcon(AppLanguage language, int size)
{
    if (language == AppLanguage::System)
        return QIcon(Theme::symbol(QStringLiteral("globe"), Theme::textSecondary(), size));
    // Drawn at twice the size for dense screens: size 14 gives 28 × 28 pixels, and with the ratio
    // of 2 the painter still works in coordinates from 0 to 14.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFlag(painter, QRectF(0, 0, size, size), language);
    return QIcon(pixmap);
}

void LanguageMenuButton::refresh()
{
    setAccessibleName(L(QStringLiteral("settings.language")));
    setText(displayName(m_settings.language()));
    const QList<AppLanguage> languages = allCases<AppLanguage>();
    const QList<QAction*> entries = menu()->actions();
    // Entries and languages are matched by index, which holds because the constructor added one
    // action per language in this same order. A separator or any extra entry would shift the
    // names.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i]->setText(displayName(languages[i]));
        entries[i]->setChecked(languages[i] == m_settings.language());
    }
    // The hint depends on the length of the name, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize LanguageMenuButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A name 40 points wide gives 14 + 5 + 40 + 5 + 8 = 72, and 92 with the padding on both sides.
    const int width = kFlagSize + kGap + metrics.horizontalAdvance(text()) + kGap + kChevronSize;
    return {width + 2 * kPadding.width(), std::max(kFlagSize, metrics.height()) + 2 * kPadding.height()};
}

void LanguageMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half the pen's width, so the one-point border lies wholly inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::hairline(), 1));
    painter.setBrush(Theme::cardBackground());
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const qreal ratio = devicePixelRatioF();
    // The left edge of the next piece; it moves past flag, name and chevron in the order
    // sizeHint() adds them up.
    qreal x = kPadding.width();
    const qreal middle = height() / 2.0;
    if (m_settings.language() == AppLanguage::System)
        painter.drawPixmap(QRectF(x, middle - kFlagSize / 2.0, kFlagSize, kFlagSize).toRect(),
                           Theme::symbol(QStringLiteral("globe"), Theme::textSecondary(), kFlagSize, ratio));
    else
        paintFlag(painter, QRectF(x, middle - kFlagSize / 2.0, kFlagSize, kFlagSize), m_settings.language());
    x += kFlagSize + kGap;
    const QFontMetrics metrics(font());
    painter.setPen(Theme::textSecondary());
    painter.setFont(font());
    const int textWidth = metrics.horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + kGap;
    painter.drawPixmap(
        QRectF(x, middle - kChevronSize / 2.0, kChevronSize, kChevronSize).toRect(),
        Theme::symbol(QStringLiteral("chevron.down"), Theme::textSecondary(), kChevronSize, ratio));
}
