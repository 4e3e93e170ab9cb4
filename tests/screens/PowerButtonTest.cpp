#include "Murlowe/screens/BigPowerButton.h"
#include "ScreensWorld.h"

#include <QAbstractAnimation>
#include <QPaintEngine>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// What a widget's painting asks of the paint engine: pictures drawn, and shapes filled with a gradient
// (a soft disc or the accent drawn from scratch).
class CountingEngine final : public QPaintEngine {
public:
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    int pictures = 0;
    int gradientFills = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& changed) override
    {
        if (changed.state() & QPaintEngine::DirtyBrush)
            m_brush = changed.brush();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pictures; }
    void drawPath(const QPainterPath&) override { countFill(); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { countFill(); }

private:
    void countFill()
    {
        if (m_brush.gradient())
            ++gradientFills;
    }

    QBrush m_brush;
};

class CountingDevice final : public QPaintDevice {
public:
    explicit CountingDevice(QSize size) : m_size(size) {}

    QPaintEngine* paintEngine() const override { return &m_engine; }
    CountingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    QSize m_size;
    mutable CountingEngine m_engine;
};

// Whether anything of `object` would wake the program: a running timer or animation.
bool runsATimer(const QObject& object)
{
    for (const QTimer* timer : object.findChildren<QTimer*>())
        if (timer->isActive())
            return true;
    for (const QAbstractAnimation* animation : object.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

class PowerButtonTest : public testing::Test {
protected:
    // Home as the main window holds it: one page of a stack of sections.
    PowerButtonTest()
    {
        sections.resize(760, 900);
        home = new HomeView(world.homeServices(), &sections);
        sections.addWidget(home);
        sections.addWidget(new QWidget(&sections));
        sections.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sections));
    }

    BigPowerButton& button() { return *home->powerButton(); }
    // Lets the 0.25 s change between the on and off looks end.
    void settleLook() { QTest::qWait(400); }

    ScreensWorld world;
    QStackedWidget sections;
    HomeView* home = nullptr;
};

// The glow is drawn anew at equal steps of its swing: slowly at its turns, where it hardly moves, and
// never by more than a step, whose change the eye does not see.
TEST(PowerButtonBreath, EachFrameMovesTheGlowByOneStep)
{
    qint64 at = 0;
    double previous = BigPowerButton::pulseAt(0);
    int frames = 0;
    double largestMove = 0;
    int shortestMs = BigPowerButton::kBreathMs;
    while (at < BigPowerButton::kBreathMs) {
        const int waitMs = BigPowerButton::msToNextBreathStep(at);
        shortestMs = std::min(shortestMs, waitMs);
        at += waitMs;
        ++frames;
        const double pulse = BigPowerButton::pulseAt(at);
        largestMove = std::max(largestMove, std::abs(pulse - previous));
        previous = pulse;
    }
    EXPECT_EQ(frames, 2 * BigPowerButton::kBreathSteps);
    EXPECT_LE(largestMove, 1.0 / BigPowerButton::kBreathSteps + 0.002);
    EXPECT_GE(shortestMs, 45) << "more than 22 frames a second";
    EXPECT_DOUBLE_EQ(BigPowerButton::pulseAt(BigPowerButton::kBreathMs / 2), 1.0);
}

// The breath wakes the program only while it shows: not behind a hidden or minimised window, nor
// under another section, nor while the switch is off and there is no glow.
TEST_F(PowerButtonTest, TheBreathRunsOnlyWhileTheGlowIsOnScreen)
{
    settleLook();
    const auto expectBreath = [&](bool breathing, const char* when) {
        EXPECT_EQ(runsATimer(button()), breathing) << when;
    };
    expectBreath(true, "on home");

    sections.hide();
    expectBreath(false, "the window hidden");
    sections.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sections));
    expectBreath(true, "the window shown again");

    // Read at once: with no window manager here, nothing keeps the window minimised.
    sections.showMinimized();
    expectBreath(false, "the window minimised");
    sections.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sections));
    QCoreApplication::processEvents();
    expectBreath(true, "the window restored");

    sections.setCurrentIndex(1);
    expectBreath(false, "another section shown");
    sections.setCurrentIndex(0);
    expectBreath(true, "home shown again");

    world.settings.setEnabled(false);
    settleLook();
    expectBreath(false, "dictation off");
    world.settings.setEnabled(true);
    settleLook();
    expectBreath(true, "dictation on again");
}

// A frame of the breath composites pictures drawn once: no gradient is filled anew, and the glow's
// discs are drawn again only for another scale of the screen.
TEST_F(PowerButtonTest, AFrameOfTheBreathOnlyDrawsPictures)
{
    QTest::qWait(BigPowerButton::kBreathMs / 4);
    EXPECT_EQ(button().look().glowRenders(), 1) << "the glow was drawn anew while it breathed";
    for (const double phase : {0.0, 0.37, 1.0}) {
        button().freezePulse(phase);
        CountingDevice frame(button().size());
        button().render(&frame);
        EXPECT_EQ(frame.engine().gradientFills, 0) << "at phase " << phase;
        EXPECT_GT(frame.engine().pictures, 0) << "at phase " << phase;
    }
}

} // namespace
