/*
 * Checks colours, images, control geometry and notices by measuring real widgets and counting
 * pixels in grabbed images. Screen builds a window with cards and a toast overlay; a test shows a
 * notice through the ToastCenter, and the overlay's bubble is then measured, clicked or grabbed.
 * Animations are turned off or finished early, so positions and colours are final when they are
 * read. Texts come from the shared LocalizationCenter, so the language must be set before the
 * widgets that use it are built.
 */
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/ControlStyle.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/ToastOverlay.h"
#include "Murlowe/ui/ToggleCard.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// How many pixels of `image` inside `area` are close to `color`.
int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 12)
{
    int count = 0;
    // Keeps pixelColor inside the image. An area wholly outside gives an empty rectangle whose
    // bottom lies above its top, so the loops don't run and the count is 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by the tolerance, limits included: with 12, a red of 0xDC
            // (220) matches 208 to 232. Alpha isn't compared.
            if (qAbs(pixel.red() - color.red()) <= tolerance &&
                qAbs(pixel.green() - color.green()) <= tolerance &&
                qAbs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// The window owns the cards and the overlay as their Qt parent, so the pointers are plain views
// and must not be deleted.
struct Screen {
    QWidget window;
    ManualScheduler clock;
    // Built from clock, so it has to stay declared after it; members are initialised in the order
    // of declaration.
    ToastCenter center{clock};
    ToggleCard* on = nullptr;
    ToggleCard* off = nullptr;
    CardFrame* plainCard = nullptr;
    ToastOverlay* overlay = nullptr;

    Screen()
    {
        window.resize(720, 400);
        // A filled, known background keeps the desktop's own palette out of the grabbed images.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Theme::windowBackground());
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 90, 24, 24);
        column->setSpacing(18);
        on = new ToggleCard(&window);
        on->setOn(true);
        // Jumps to the end of the change started by setOn, so a grab shows the card fully on.
        on->finishAnimation();
        off = new ToggleCard(&window);
        // The text is fetched once, here, so a language set after Screen is built doesn't change
        // this label.
        auto* text = new QLabel(L("settings.mode.smart.subtitle"));
        text->setWordWrap(true);
        plainCard = card(text, &window);
        column->addWidget(on);
        column->addWidget(off);
        column->addWidget(plainCard);
        // Takes up the spare height, so that the cards aren't stretched.
        column->addStretch(1);
        // Created last and kept out of the layout, so it lies above the cards. Without animation
        // the bubble is at its final place as soon as a notice is shown.
        overlay = new ToastOverlay(center, &window);
        overlay->setAnimated(false);
    }
};

QString screenshotFolder()
{
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(Theme, ColoursFromHex)
{
    // The bytes are red, green, blue from the top: 0x13 is 19, 0x20 is 32 and 0x5A is 90.
    const QColor navy = colorFromHex(0x13205A);
    EXPECT_EQ(navy.red(), 19);
    EXPECT_EQ(navy.green(), 32);
    EXPECT_EQ(navy.blue(), 90);
    EXPECT_DOUBLE_EQ(navy.alphaF(), 1.0);
    EXPECT_NEAR(colorFromHex(0x13205A, 0.5).alphaF(), 0.5, 0.01);
    // Drops the leading FF, which leaves 0x2E6BFF; an alpha has to be passed as the second
    // argument.
    EXPECT_EQ(colorFromHex(0xFF2E6BFF), Theme::brandBlue()) << "bits above 24 are ignored";
    // The gradient runs from the top left to the bottom right corner of the rectangle it is given,
    // so it must be made for the area being painted.
    const QLinearGradient accent = Theme::accent(QRectF(0, 0, 10, 20));
    EXPECT_EQ(accent.start(), QPointF(0, 0));
    EXPECT_EQ(accent.finalStop(), QPointF(10, 20));
    EXPECT_NEAR(Theme::accentSoft(QRectF(0, 0, 1, 1)).stops().first().second.alphaF(), 0.14, 0.01);
}

TEST(Theme, ImagesAndSymbols)
{
    QTemporaryDir folder;
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The copy shares pixels until fill detaches it, so red stays red.
    QImage blue = red;
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(folder.filePath("upper.PNG"), "PNG"));
    // Two files whose names differ in case alone, so this needs a case-sensitive file system. The
    // colours tell which one was loaded.
    ASSERT_TRUE(red.save(folder.filePath("both.PNG"), "PNG"));
    ASSERT_TRUE(blue.save(folder.filePath("both.png"), "PNG"));
    EXPECT_TRUE(Theme::loadImage("upper", folder.path()));
    const auto both = Theme::loadImage("both", folder.path());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->toImage().pixelColor(1, 1), QColor(Qt::blue)) << "png is tried before PNG";
    EXPECT_FALSE(Theme::loadImage("missing", folder.path()));

    const auto first = Theme::menuBarIcon();
    const auto second = Theme::menuBarIcon();
    ASSERT_TRUE(first && second);
    // A mask icon leaves its colour to the system, which may tint it to suit the bar.
    EXPECT_TRUE(first->isMask());
    EXPECT_EQ(first->availableSizes().first(), QSize(18, 18));
    EXPECT_FALSE(first->cacheKey() == second->cacheKey()) << "loaded anew on every read";
    EXPECT_TRUE(Theme::logo());
    EXPECT_TRUE(Theme::appIcon());

    for (const char* name : {"mic.fill", "xmark", "exclamationmark.triangle.fill", "info.circle.fill",
                             "checkmark.circle.fill", "wand.and.stars", "hand.tap.fill", "globe"}) {
        // The shapes have soft edges, so it is enough that more than 10 pixels come close to the
        // colour, with a wide tolerance of 40.
        const QImage glyph = Theme::symbol(name, Theme::brandBlue(), 24).toImage();
        ASSERT_FALSE(glyph.isNull()) << name;
        EXPECT_GT(countNear(glyph, glyph.rect(), Theme::brandBlue(), 40), 10)
            << name << " is drawn in the asked colour";
    }
    // An unknown name gives a null pixmap, with no substitute drawn.
    EXPECT_TRUE(Theme::symbol("no.such.symbol", Qt::black, 10).isNull());
}

// initStyleOption is protected in QScrollBar, so a subclass is needed to ask the style for a
// part's rectangle the way the widget itself does.
class InspectedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QRect part(QStyle::SubControl control)
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    }
};

TEST(ControlStyle, ScrollBarsAreThinWithoutArrowButtons)
{
    // A fixed base style makes the sizes independent of the desktop the test runs on. It is set
    // first, so that apply works on top of it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ControlStyle::apply();
    InspectedScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.resize(bar.sizeHint().width(), 300);
    EXPECT_LE(bar.sizeHint().width(), 10);
    EXPECT_TRUE(bar.part(QStyle::SC_ScrollBarAddLine).isEmpty())
        << bar.part(QStyle::SC_ScrollBarAddLine).height();
    EXPECT_TRUE(bar.part(QStyle::SC_ScrollBarSubLine).isEmpty())
        << bar.part(QStyle::SC_ScrollBarSubLine).height();
    // Of 300 pixels in length at least 290 belong to the groove, so hidden arrows leave no gap at
    // the ends.
    EXPECT_GE(bar.part(QStyle::SC_ScrollBarGroove).height(), 290);
    // The style sheet belongs to the whole application and would otherwise carry over into later
    // tests.
    qApp->setStyleSheet(QString());
}

TEST(CardFrame, ContentSitsSixteenInside)
{
    auto* content = new QLabel("x");
    CardFrame frame(content);
    frame.resize(200, 100);
    // The layout is applied on show; before that the content has no real geometry to check.
    frame.show();
    EXPECT_EQ(content->geometry().topLeft(), QPoint(16, 16));
    // QRect::right() is the last column inside, hence the extra 1: a right edge of 183 in a width
    // of 200 leaves 16.
    EXPECT_EQ(frame.width() - content->geometry().right() - 1, 16);
}

TEST(ToggleCard, OnlyTheSwitchChangesTheValue)
{
    ToggleCard card;
    card.resize(400, 80);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QSignalSpy toggled(&card, &ToggleCard::toggled);
    // Two clicks on the body of the card, away from the switch, must leave the value alone.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(card.isOn());

    QTest::mouseClick(card.switchButton(), Qt::LeftButton);
    // Stops here on failure, because first() below needs a recorded signal.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_TRUE(card.isOn());

    // Updates the card and its switch without a signal, so code that mirrors an outside value into
    // the card gets no echo.
    card.setOn(false);
    EXPECT_EQ(toggled.count(), 1) << "a value changed elsewhere is shown, not announced";
    EXPECT_FALSE(card.switchButton()->isChecked());
}

TEST(ToastOverlay, OneBubbleAtMostTwoLinesInAThreeEightySlot)
{
    Screen screen;
    screen.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));

    // 18 characters repeated 30 times make 540, more than the bubble can hold, so the text must
    // end in an ellipsis.
    screen.center.showError(QString("Very long message ").repeated(30));
    ToastBubble* bubble = screen.overlay->bubble();
    ASSERT_TRUE(screen.overlay->isVisible());
    EXPECT_LE(bubble->width(), ToastBubble::kMaximumWidth);
    EXPECT_TRUE(bubble->shownMessage().endsWith(QChar(0x2026)));
    EXPECT_FALSE(bubble->hasActionButton());
    EXPECT_EQ(bubble->background(), colorFromHex(0xDC2626));
    // The bubble's own position is relative to its parent, so it is mapped to the window before
    // the margins are measured. In a window 400 high, a margin of 16 puts its last row at 383.
    const QRect longRect(bubble->mapTo(&screen.window, QPoint(0, 0)), bubble->size());
    EXPECT_EQ(screen.window.height() - longRect.bottom() - 1, 16);
    EXPECT_EQ(screen.window.width() - longRect.right() - 1, 16);

    screen.center.showSuccess("Done");
    EXPECT_EQ(screen.overlay->bubble(), bubble) << "a replacement reuses the bubble";
    EXPECT_EQ(bubble->background(), colorFromHex(0x16A34A));
    EXPECT_EQ(bubble->iconName(), "checkmark.circle.fill");
    const QRect shortRect(bubble->mapTo(&screen.window, QPoint(0, 0)), bubble->size());
    EXPECT_LT(shortRect.width(), 380);
    // With a width of 720 this is 720 - 16 - 190 = 514. The check allows 1 pixel because the
    // centre is rounded to whole pixels.
    const int slotCentre = screen.window.width() - 16 - 380 / 2;
    EXPECT_NEAR(shortRect.center().x(), slotCentre, 1) << "a narrow bubble is centred in its slot";

    // Closing the bubble clears the notice in the centre too, and the overlay hides as a result.
    QTest::mouseClick(bubble->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.center.current());
    EXPECT_FALSE(screen.overlay->isVisible());
}

// A sign-in refused for the keyring's sake says so in an error notice, whole in both languages.
TEST(ToastOverlay, TheKeyringMessagesFitTheirNoticeUncut)
{
    Screen screen;
    screen.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        for (const char* key :
             {"auth.error.keyring_missing", "auth.error.keyring_locked", "auth.error.keyring_not_kept"}) {
            const QString message = L(QString::fromLatin1(key));
            // A missing text comes back as its key, which is short and would fit; this stops it
            // from passing as a message.
            ASSERT_NE(message, QString::fromLatin1(key));
            screen.center.showError(message);
            // Equal text means nothing was cut off and replaced by an ellipsis.
            EXPECT_EQ(screen.overlay->bubble()->shownMessage(), message) << key;
            screen.window.grab().save(
                QStringLiteral("%1/toast-%2-%3.png")
                    .arg(screenshotFolder(), QString::fromLatin1(key),
                         language == AppLanguage::En ? QStringLiteral("en") : QStringLiteral("ru")));
        }
    }
    // The centre is shared by the whole process, so the choice is undone for the tests that
    // follow.
    LocalizationCenter::shared().setLanguage(AppLanguage::System);
}

TEST(ToastOverlay, ActionButtonRunsAndANoticeFromBeforeIsShown)
{
    ManualScheduler clock;
    ToastCenter center(clock);
    int undone = 0;
    // Shown before the overlay exists, so the overlay has to pick up the current notice and not
    // just later changes.
    center.showWithAction(Toast::Kind::Success, "Added to glossary", "Undo", [&] { ++undone; });
    QWidget window;
    window.resize(500, 300);
    // Declared after its parent window, so it is destroyed first and takes itself off the window's
    // list of children; the other way round the window would delete an object on the stack.
    ToastOverlay overlay(center, &window);
    overlay.setAnimated(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(overlay.isVisible());
    ASSERT_TRUE(overlay.bubble()->hasActionButton());
    // One click runs the action once and also dismisses the notice.
    QTest::mouseClick(overlay.bubble()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(center.current());
}

TEST(Screenshots, NoticeCardAndToggleCardInBothLanguages)
{
    auto& localization = LocalizationCenter::shared();
    for (const AppLanguage language : {AppLanguage::Ru, AppLanguage::En}) {
        // Comes before Screen, whose label and cards take their texts when they are built.
        localization.setLanguage(language);
        Screen screen;
        screen.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
        screen.center.showWithAction(Toast::Kind::Error, L("error.network"), L("toast.undo"), [] {});
        const QImage image = screen.window.grab().toImage();
        const QString path = screenshotFolder() + "/base-look-" + rawValue(language) + ".png";
        ASSERT_TRUE(image.save(path)) << path.toStdString();

        const QRect bubble(screen.overlay->bubble()->mapTo(&screen.window, QPoint(0, 0)),
                           screen.overlay->bubble()->size());
        // A third of the area is enough, since the text, icon and buttons cover part of the red: a
        // bubble of 300 by 60 needs more than 6000 matching pixels.
        EXPECT_GT(countNear(image, bubble, colorFromHex(0xDC2626)), bubble.width() * bubble.height() / 3);
        // The cards are direct children of the window, so their geometry is already in window
        // coordinates and needs no mapping.
        const QRect onCard = screen.on->geometry();
        const QRect offCard = screen.off->geometry();
        // The on card carries the soft accent; the off card stays white.
        EXPECT_LT(countNear(image, onCard.adjusted(100, 4, -100, -4), Qt::white, 2), onCard.width() * 4);
        // The limit equals four full rows of the card: at a width of 672, 2688 nearly white
        // pixels. The on card must stay below it and the off card above, within a tolerance of 2.
        EXPECT_GT(countNear(image, offCard.adjusted(200, 4, -100, -4), Qt::white, 2), offCard.width() * 4);
        EXPECT_GT(countNear(image, onCard, Theme::brandBlue(), 30), 40) << "switch tint and badge";
    }
}
