/*
 * Lays out the welcome page from top to bottom: the logo when there is one, the title and
 * subtitle, a stretch, and a button that calls the callback given at construction. The texts are
 * set in retranslate(), which the constructor calls last, once the labels exist.
 */
#include "Murlowe/onboarding/WelcomeView.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/ui/FittingPicture.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QVBoxLayout>

namespace {
constexpr int kLogoMaxWidth = 320;
constexpr int kSubtitleMaxWidth = 380;
// Low enough that the page's button stays in sight on a 1080-line screen at 200 %.
constexpr int kLogoMinHeight = 64;
} // namespace

WelcomeView::WelcomeView(std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), m_onContinue(std::move(onContinue))
{
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);

    // Without a logo the page simply begins with the title.
    if (const std::optional<QPixmap> logo = Theme::logo()) {
        // The logo is only ever scaled down here: one 640 wide becomes 320 with its height halved,
        // while one 200 wide keeps its size and is not blurred by enlarging.
        const QPixmap scaled = logo->width() > kLogoMaxWidth
                                   ? logo->scaledToWidth(kLogoMaxWidth, Qt::SmoothTransformation)
                                   : *logo;
        auto* image = new FittingPicture(scaled, kLogoMinHeight, this);
        image->setObjectName(QStringLiteral("logo"));
        image->setContentsMargins(0, 12, 0, 0);
        column->addWidget(image);
    }

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    m_title = OnboardingWidgets::centredText(24, QFont::Black, Theme::navy(), this);
    m_subtitle =
        OnboardingWidgets::centredText(13, QFont::Normal, Theme::textSecondary(), this, kSubtitleMaxWidth);
    header->addWidget(m_title);
    header->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addLayout(header);
    column->addStretch(1);

    m_button = new MainButton(this);
    // The callback is called without a test, so it must not be empty.
    connect(m_button, &MainButton::clicked, this, [this] { m_onContinue(); });
    column->addWidget(m_button);
    retranslate();
}

int WelcomeView::heightForWidth(int) const
{
    // The width is ignored and the layout's minimum is returned, in which the picture counts with
    // its least height instead of its preferred one.
    return minimumSizeHint().height();
}

void WelcomeView::retranslate()
{
    m_title->setText(L(QStringLiteral("onboarding.welcome.title")));
    m_subtitle->setText(L(QStringLiteral("onboarding.welcome.subtitle")));
    m_button->setText(L(QStringLiteral("onboarding.welcome.cta")));
}
