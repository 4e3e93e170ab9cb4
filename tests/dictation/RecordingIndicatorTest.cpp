/*
 * Checks what the indicator really draws: icon sizes and motion for each state, caption text and
 * wrapping, contrast over light and dark windows, and the window's place and focus. Most tests use
 * a controller with a manual clock, so a flashed state stays up until the next call replaces it. A
 * view or window built on that controller follows its state and is then measured or rendered into
 * an image. The last test uses the real scheduler and an X display.
 */
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation_views/CaptionShadow.h"
#include "Murlowe/dictation_views/OverlayWindow.h"
#include "Murlowe/dictation_views/RecordingOverlayView.h"
#include "Murlowe/dictation_views/StatusIndicator.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The screenshot test walks this list, so a state missing here would go undrawn and unchecked.
const QList<DictationState> kStates = {DictationState::Idle,         DictationState::Recording,
                                       DictationState::Transcribing, DictationState::MicBlocked,
                                       DictationState::MicBusy,      DictationState::NotSignedIn,
                                       DictationState::ModelMissing, DictationState::OnClipboard};

// Counts pixels with all three channels above 240, which takes in the solid parts of a white icon
// but leaves out its darker blended edges.
int whitePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.red() > 240 && colour.green() > 240 && colour.blue() > 240 ? 1 : 0;
        }
    return count;
}

class RecordingIndicatorTest : public ::testing::Test {
protected:
    // Builds the controller with real overlay windows. The caller picks the clock: manual to hold
    // a state, or the main scheduler to let time pass.
    std::unique_ptr<OverlayController> makeController(Scheduler& scheduler)
    {
        return std::make_unique<OverlayController>(OverlayController::Dependencies{
            .scheduler = scheduler,
            .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
            .screens = &ScreenLayout::current,
            .sessionEvents = nullptr,
            .logPath = m_logFolder.filePath(QStringLiteral("overlay.log")),
        });
    }

    QTemporaryDir m_logFolder;
    ManualScheduler m_scheduler;
};

TEST(StatusIndicatorTest, SizesAndMotionByState)
{
    struct Case {
        DictationState state;
        int edge;
        bool animating;
        double stillPulse; // -1: breathing
    };
    // With an icon size of 22, the drawn states take a square three times as wide, 66, leaving
    // room around the icon; idle keeps 22. Only recording and transcribing move, and the other
    // drawn states hold a fixed pulse of 0.6.
    const Case cases[] = {
        {DictationState::Idle, 22, false, 0},           {DictationState::Recording, 66, true, -1},
        {DictationState::Transcribing, 66, true, -1},   {DictationState::MicBlocked, 66, false, 0.6},
        {DictationState::MicBusy, 66, false, 0.6},      {DictationState::NotSignedIn, 66, false, 0.6},
        {DictationState::ModelMissing, 66, false, 0.6}, {DictationState::OnClipboard, 66, false, 0.6},
    };
    for (const Case& c : cases) {
        StatusIndicator indicator(c.state, 22);
        const auto name = OverlayController::describe(c.state).toStdString();
        EXPECT_EQ(indicator.sizeHint(), QSize(c.edge, c.edge)) << name;
        EXPECT_EQ(indicator.isAnimating(), c.animating) << name;
        // A breathing pulse depends on the moment of reading, so it is not compared here.
        if (c.stillPulse >= 0) {
            EXPECT_DOUBLE_EQ(indicator.pulse(), c.stillPulse) << name;
        }
    }
    // The stroke is 0.11 of the icon size: 22 gives 2.42, while 10 would give 1.1 and is raised to
    // the minimum.
    EXPECT_NEAR(StatusIndicator::spinnerLineWidth(22), 2.42, 1e-9);
    EXPECT_DOUBLE_EQ(StatusIndicator::spinnerLineWidth(10), 1.6) << "the stroke never gets thinner than 1.6";
}

TEST(StatusIndicatorTest, IdleDrawsNothingAndBlockedAndBusyLookAlike)
{
    StatusIndicator idle(DictationState::Idle, 22);
    const QImage nothing = idle.grab().toImage();
    for (int y = 0; y < nothing.height(); ++y)
        for (int x = 0; x < nothing.width(); ++x)
            ASSERT_EQ(qAlpha(nothing.pixel(x, y)), 0) << x << "," << y;

    StatusIndicator blocked(DictationState::MicBlocked, 22);
    StatusIndicator busy(DictationState::MicBusy, 22);
    const QImage blockedImage = blocked.grab().toImage();
    // Both states stand still at the same pulse, so the images can be compared pixel by pixel
    // without regard to time.
    EXPECT_EQ(blockedImage, busy.grab().toImage());
    EXPECT_GT(whitePixels(blockedImage), 20) << "no white microphone and slash";
}

TEST(StatusIndicatorTest, BreathStartsFromItsDimmestPointAndMoves)
{
    StatusIndicator recording(DictationState::Recording, 22);
    EXPECT_DOUBLE_EQ(recording.pulse(), 0.0);
    StatusIndicator transcribing(DictationState::Transcribing, 22);
    EXPECT_DOUBLE_EQ(transcribing.angle(), 0.0);
    // This animation runs in real time, so the test gives it up to three seconds instead of
    // expecting a value at a set moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.pulse() > 0.05 && transcribing.angle() > 10; }, 3000));
}

TEST_F(RecordingIndicatorTest, NewStateReplacesTheContentAndTheSameStateKeepsIt)
{
    auto controller = makeController(m_scheduler);
    // This view follows the controller on its own, next to the window that the controller makes
    // for itself.
    RecordingOverlayView view(*controller);
    controller->show(DictationState::Recording);
    const StatusIndicator* recording = view.indicator();
    controller->show(DictationState::Recording);
    // Compares the widget's address: a rebuilt indicator would start its breath again from the
    // dimmest point.
    EXPECT_EQ(view.indicator(), recording) << "the same state must keep its running animation";
    controller->show(DictationState::Transcribing);
    // The earlier pointer must not be read from here on, since its widget belongs to the replaced
    // content.
    ASSERT_NE(view.indicator(), nullptr);
    EXPECT_EQ(view.indicator()->state(), DictationState::Transcribing);
    EXPECT_DOUBLE_EQ(view.indicator()->pulse(), 0.0) << "the new glow starts at its dimmest";
}

TEST_F(RecordingIndicatorTest, CaptionsOfTheBusyAndSignedOutStates)
{
    auto controller = makeController(m_scheduler);
    RecordingOverlayView view(*controller);
    // Shown so that the layout gives the captions their real sizes.
    view.show();

    controller->show(DictationState::MicBusy);
    // The title comes first and the hint second.
    ASSERT_EQ(view.captions().size(), 2);
    EXPECT_EQ(view.indicator()->iconSize(), 20);
    EXPECT_EQ(view.captions().at(0)->text(), L(QStringLiteral("overlay.mic_busy.title")));
    QLabel* hint = view.captions().at(1);
    EXPECT_NE(hint->text(), QStringLiteral("overlay.mic_busy.hint")) << "the text table has no hint";
    EXPECT_LE(hint->width(), 180);
    // More than about two lines' height, with 2 pixels of slack, which a hint on a single line
    // cannot reach.
    EXPECT_GT(hint->height(), 2 * hint->fontMetrics().height() - 2) << "a long hint wraps onto several lines";

    controller->show(DictationState::NotSignedIn);
    ASSERT_EQ(view.captions().size(), 1);
    QLabel* caption = view.captions().at(0);
    // The real caption might fit in the panel, so a text that is sure to be wider takes its place.
    caption->setText(QStringLiteral("A caption much wider than the two hundred pixels of the panel"));
    view.layout();
    // Takes the label's own preferred size after the layout has run; with word wrap on, this width
    // would be limited.
    caption->adjustSize();
    EXPECT_FALSE(caption->wordWrap());
    EXPECT_GT(caption->width(), 200) << "the caption keeps its natural width";
}

// Writes what the indicator looks like in each state over a desktop-like backdrop, for a person
// to look at, and checks that each state draws its white icon.
TEST_F(RecordingIndicatorTest, ScreenshotOfEachState)
{
    auto controller = makeController(m_scheduler);
    RecordingOverlayView view(*controller);
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots");
    // Creates missing parent folders as well, and does no harm when the folder is there.
    QDir().mkpath(folder);
    for (const AppLanguage language : {AppLanguage::Ru, AppLanguage::En})
        for (const DictationState state : kStates) {
            LocalizationCenter::shared().setLanguage(language);
            controller->show(state);
            // Twice the pixels with a device ratio of 2: the painter goes on using the view's
            // coordinates while the picture gets finer.
            QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            QPainter painter(&image);
            QLinearGradient backdrop(0, 0, view.width(), view.height());
            backdrop.setColorAt(0, QColor(0x4A5568));
            backdrop.setColorAt(1, QColor(0x9AA5B1));
            painter.fillRect(view.rect(), backdrop);
            // Draws the children without the view's own background, which could otherwise cover
            // the gradient.
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            // The painter has to let go of the image before it is saved and read.
            painter.end();
            const QString name = OverlayController::describe(state);
            ASSERT_TRUE(
                image.save(folder + QStringLiteral("/indicator-%1-%2.png").arg(name, rawValue(language))));
            // Idle also proves that the backdrop adds nothing to the count: its lightest channel
            // is 0xB1, or 177, below the limit of 240.
            if (state == DictationState::Idle)
                EXPECT_EQ(whitePixels(image), 0);
            else
                EXPECT_GT(whitePixels(image), 40) << name.toStdString();
        }
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(QRgb pixel)
{
    // Turns an sRGB channel into linear light, with a straight segment near black and a power
    // curve above it. White sums to 1 and black to 0.
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(double a, double b)
{
    // The order of the arguments does not matter. Adding 0.05 keeps the divisor above zero, and
    // white against black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The view drawn over a plain window of one colour, at twice the pixels (a scaled desktop).
QImage overBackdrop(RecordingOverlayView& view, const QColor& backdrop)
{
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(backdrop);
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The weakest contrast between a glyph of the captions and the pixels right around it: for each
// stroke (a connected run of solid text pixels), its mean luminance against the mean of the pixels
// within two of it that hold no text. The text's shape comes from the captions drawn without
// their shadow over nothing.
double weakestGlyphContrast(RecordingOverlayView& view, const QColor& backdrop)
{
    // Expects each caption to have a graphics effect, as the pointer is used unchecked.
    for (QLabel* caption : view.captions())
        caption->graphicsEffect()->setEnabled(false);
    const QImage bare = overBackdrop(view, Qt::transparent);
    // Switched on again before the second picture, and left on for the caller's own renderings.
    for (QLabel* caption : view.captions())
        caption->graphicsEffect()->setEnabled(true);
    const QImage shown = overBackdrop(view, backdrop);

    QRect captions;
    // Doubled because both images hold two pixels for each unit of the view.
    for (QLabel* caption : view.captions())
        captions |= QRect(caption->mapTo(&view, QPoint(0, 0)) * 2, caption->size() * 2);
    const int width = bare.width();
    const int height = bare.height();
    auto alpha = [&](int x, int y) { return qAlpha(bare.pixel(x, y)); };
    // The stroke number of each pixel, or -1 while it belongs to none; this is what keeps a stroke
    // from being counted twice.
    QList<int> component(width * height, -1);
    // The highest ratio there can be, so the first measured stroke can only keep or lower it.
    double weakest = 21;
    int strokes = 0;
    for (int y = captions.top(); y <= captions.bottom(); ++y)
        for (int x = captions.left(); x <= captions.right(); ++x) {
            // Starts only at a nearly opaque text pixel that no earlier stroke has taken.
            if (alpha(x, y) < 200 || component[y * width + x] >= 0)
                continue;
            // Flood the stroke, then take the ring of empty pixels around it.
            QList<QPoint> stroke{{x, y}};
            component[y * width + x] = strokes;
            // The list is also the queue: points added at its end are visited later in the same
            // loop. It is read by index because appending can move its storage. Diagonal
            // neighbours count as connected.
            for (qsizetype next = 0; next < stroke.size(); ++next)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint at = stroke[next] + QPoint(dx, dy);
                        // The rectangle test comes first, so alpha is not asked for points outside
                        // the captions.
                        if (captions.contains(at) && alpha(at.x(), at.y()) >= 200 &&
                            component[at.y() * width + at.x()] < 0) {
                            // Marked when queued, not when visited, or several neighbours would
                            // queue the same pixel.
                            component[at.y() * width + at.x()] = strokes;
                            stroke << at;
                        }
                    }
            double glyph = 0;
            double ring = 0;
            int ringCount = 0;
            // Pixels of the ring lie near several stroke pixels, and each may enter the mean only
            // once.
            QSet<int> seen;
            for (const QPoint& point : std::as_const(stroke)) {
                glyph += luminance(shown.pixel(point));
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const QPoint at = point + QPoint(dx, dy);
                        // Pixels with an alpha between 11 and 199 are the blended edges of the
                        // letters; they belong neither to the stroke nor to its ring.
                        if (at.x() < 0 || at.y() < 0 || at.x() >= width || at.y() >= height ||
                            alpha(at.x(), at.y()) > 10 || seen.contains(at.y() * width + at.x()))
                            continue;
                        seen.insert(at.y() * width + at.x());
                        ring += luminance(shown.pixel(at));
                        ++ringCount;
                    }
            }
            ++strokes;
            // A stroke with no clear pixel around it has nothing to be compared with, and is left
            // out rather than divided by zero.
            if (ringCount > 0)
                weakest = std::min(weakest, contrast(glyph / stroke.size(), ring / ringCount));
        }
    // Without text the function would return 21 and pass any limit, so an empty rendering has to
    // fail here.
    EXPECT_GT(strokes, 10) << "no caption text drawn";
    return weakest;
}

// The captions float over whatever window lies below: their shadow carries them over a white one
// as well as over a black one.
TEST_F(RecordingIndicatorTest, CaptionsReadOverAWhiteAndABlackWindow)
{
    auto controller = makeController(m_scheduler);
    RecordingOverlayView view(*controller);
    // Pictures are written only when this variable names a folder; the contrast is checked either
    // way.
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        for (const DictationState state : {DictationState::OnClipboard, DictationState::MicBusy,
                                           DictationState::ModelMissing, DictationState::NotSignedIn}) {
            // The clipboard state is entered through its flash, which carries the paste outcome.
            // The manual clock does not advance, so it does not hide while it is measured.
            if (state == DictationState::OnClipboard)
                controller->flashOnClipboard(PasteOutcome::consentNeeded);
            else
                controller->show(state);
            for (const QColor& backdrop : {QColor(Qt::white), QColor(Qt::black)}) {
                const std::string name = OverlayController::describe(state).toStdString() + " over " +
                                         backdrop.name().toStdString() + " in " +
                                         rawValue(language).toStdString();
                // 4.5 to 1 is the minimum that the web guidelines set for normal text at level AA.
                EXPECT_GE(weakestGlyphContrast(view, backdrop), 4.5) << name;
                if (!folder.isEmpty())
                    overBackdrop(view, backdrop)
                        .save(QDir(folder).filePath(QStringLiteral("indicator-%1-%2-%3.png")
                                                        .arg(OverlayController::describe(state),
                                                             backdrop.name().mid(1), rawValue(language))));
            }
        }
    }
}

// Every caption shows whole, its last line and its shadow too: a text taller than the panel makes the window
// taller upwards, and its bottom edge stays where the panel's is, clear of the screen's edge.
TEST_F(RecordingIndicatorTest, EveryCaptionLineShowsInsideTheWindow)
{
    auto controller = makeController(m_scheduler);
    OverlayWindow window(*controller);
    const QPoint panel(300, 900);
    // The window is placed once, before any content, so each later change of height has to correct
    // the position by itself.
    window.moveTo(panel);
    // Called on the spot to build the list of named actions. The outcome is captured by value
    // because it belongs to the loop, while the controller is captured by reference and outlives
    // the list.
    const auto flashes = [&] {
        std::vector<std::pair<std::string, std::function<void()>>> all;
        const std::pair<const char*, PasteOutcome> outcomes[] = {
            {"no way to paste", PasteOutcome::noWayToPaste},
            {"consent needed", PasteOutcome::consentNeeded},
            {"consent refused", PasteOutcome::consentRefused},
            {"keys not sent", PasteOutcome::notSent},
            {"clipboard taken", PasteOutcome::clipboardTaken},
            {"clipboard taken, no history", PasteOutcome::clipboardTakenUnsaved},
            {"selection taken", PasteOutcome::selectionTaken}};
        for (const auto& [name, outcome] : outcomes)
            all.emplace_back(std::string("not pasted: ") + name,
                             [&, outcome] { controller->flashOnClipboard(outcome); });
        all.emplace_back("microphone busy", [&] { controller->flashMicBusy(); });
        all.emplace_back("model missing", [&] { controller->flashModelMissing(); });
        all.emplace_back("signed out", [&] { controller->flashNotSignedIn(); });
        all.emplace_back("recording", [&] { controller->show(DictationState::Recording); });
        return all;
    }();
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        for (const auto& [name, flash] : flashes) {
            // Each action replaces the previous content without a hide between them, so the window
            // must be able to shrink again as well as grow.
            flash();
            const std::string trace = name + " in " + rawValue(language).toStdString();
            // The bottom edge is fixed. With a panel 120 high it lies at 900 + 120 = 1020, so a
            // window 150 high has to start at y 870.
            EXPECT_EQ(window.y() + window.height(), panel.y() + OverlayController::kPanelSize.height())
                << trace;
            EXPECT_GE(window.height(), OverlayController::kPanelSize.height()) << trace;
            // The shadow under a caption reaches past its lines.
            const int shadow = int(std::ceil(CaptionShadow::kOuterRadius));
            for (QLabel* caption : window.view()->captions()) {
                // Mapped to the window, since a caption's own position is relative to its parent.
                const QRect shown(caption->mapTo(&window, QPoint(0, 0)), caption->size());
                EXPECT_GE(shown.top() - shadow, 0) << trace;
                // QRect's bottom() is the last row inside the rectangle, so it is compared with
                // height - 1: in a window 120 high the last row is 119.
                EXPECT_LE(shown.bottom() + shadow, window.height() - 1)
                    << trace << ": the caption and its shadow end "
                    << shown.bottom() + shadow + 1 - window.height() << " px below the window, at \""
                    << caption->text().toStdString() << "\"";
            }
        }
    }
    // The language is shared by the whole process, so it is set back for the tests that follow.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
}

TEST_F(RecordingIndicatorTest, WindowSitsAtTheBottomCentreAndLeavesTheFocusAlone)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X display of tools/test-env, running on "
                     << QGuiApplication::platformName().toStdString();
    QLineEdit editor;
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    // The editor must really hold the focus first, or the checks below could not show that the
    // indicator left it alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

    // Uses the real clock, because the end of the test waits for the flash to hide by itself.
    auto controller = makeController(Scheduler::main());
    controller->flashMicBusy();
    QWidget* window = nullptr;
    // Asks for a visible window too, so that a hidden overlay is not picked.
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (qobject_cast<OverlayWindow*>(candidate) && candidate->isVisible())
            window = candidate;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Measured at the bottom edge, which holds for a window that has grown taller than the panel
    // as well.
    EXPECT_EQ(window->y() + window->height(),
              available.y() + available.height() - OverlayController::kBottomInset);
    EXPECT_EQ(window->x() + window->width() / 2, available.x() + available.width() / 2);
    // Read from the native window, which is what the window system acts on: the flag lets clicks
    // pass through.
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(QGuiApplication::focusWindow(), editor.windowHandle()) << "the indicator took the focus";
    EXPECT_TRUE(editor.hasFocus());
    // This flash lasts 2.8 s by default, so five seconds leave room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->state() == DictationState::Idle; }, 5000));
    // Hiding takes the window off the screen but keeps the object, so the pointer can still be
    // used here.
    EXPECT_FALSE(window->isVisible());
}

} // namespace
