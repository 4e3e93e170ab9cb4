/*
 * Places a click-counting window under the real indicator and sends a click through the X server's
 * XTEST extension. Only such a click goes through the server's own choice of target window; a
 * mouse event posted by Qt would skip it. The lower window has to be on screen before the
 * indicator is shown, and both must be exposed before the click.
 */
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation_views/OverlayWindow.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class ClickCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A real pointer click on the shown indicator lands in the window beneath it.
TEST(IndicatorClickThroughTest, ClickOnTheIndicatorReachesTheWindowBelow)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X display of tools/test-env, running on "
                     << QGuiApplication::platformName().toStdString();
    // A connection of the test's own, separate from the one Qt uses.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int unused = 0;
    if (!XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the X server has no XTEST";
    }

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The place where the controller should put the panel, worked out again here to aim the click.
    const QRect indicatorArea(
        indicatorOrigin(available, OverlayController::kPanelSize, OverlayController::kBottomInset),
        OverlayController::kPanelSize);
    ClickCounter below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    // Reaches 40 pixels past the indicator on each side, so the indicator's centre lies well
    // inside it.
    below.setGeometry(indicatorArea.adjusted(-40, -40, 40, 40));
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    QTemporaryDir logFolder;
    OverlayController controller({
        .scheduler = Scheduler::main(),
        .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
        .screens = &ScreenLayout::current,
        .sessionEvents = nullptr,
        .logPath = logFolder.filePath(QStringLiteral("overlay.log")),
    });
    controller.show(DictationState::Recording);
    QWidget* indicator = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (qobject_cast<OverlayWindow*>(candidate))
            indicator = candidate;
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(indicator));
    // If the indicator were elsewhere, the click would reach the lower window without proving
    // anything.
    ASSERT_EQ(indicator->geometry(), indicatorArea);

    const QPoint centre = indicatorArea.center();
    // The -1 keeps the pointer on its current X screen.
    XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Xlib buffers requests; without the flush the click might not leave this process before the
    // wait.
    XFlush(display);
    EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses > 0; }, 3000))
        << "the click stayed in the indicator";
    controller.hide();
    XCloseDisplay(display);
}

} // namespace
