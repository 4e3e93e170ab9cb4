/*
 * Draws the flow's progress as a row of capsules that share the widget's width equally, filled up
 * to the step last given to setCurrent().
 */
#include "Murlowe/onboarding/StepProgressBar.h"

#include "Murlowe/onboarding/OnboardingStep.h"
#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 3;
constexpr int kGap = 4;
} // namespace

StepProgressBar::StepProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StepProgressBar::setCurrent(int rawStep)
{
    m_current = rawStep;
    // Only schedules a repaint; paintEvent() reads m_current later.
    update();
}

void StepProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(OnboardingSteps::allCases.size());
    // With five steps and a width of 316, the gaps take 16 and each capsule is 60 wide, so index 1
    // starts at 64. Fractions are kept, so no pixels are left over at the end.
    const qreal width = (this->width() - kGap * (count - 1)) / qreal(count);
    for (const OnboardingStep step : OnboardingSteps::allCases) {
        const int index = OnboardingSteps::rawValue(step);
        const QRectF capsule(index * (width + kGap), 0, width, kHeight);
        QPainterPath path;
        path.addRoundedRect(capsule, kHeight / 2.0, kHeight / 2.0);
        if (index <= m_current)
            painter.fillPath(path, Theme::accent(capsule));
        else
            painter.fillPath(path, Theme::hairline());
    }
}
