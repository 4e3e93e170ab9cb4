#include "Murlowe/screens/ModelMissingBanner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"

#include <QLabel>
#include <QPushButton>

ModelMissingBanner::ModelMissingBanner(std::function<void()> openSettings, QWidget* parent)
    : BannerFrame(QStringLiteral("waveform.slash"), parent)
{
    message()->setText(L(QStringLiteral("home.model_missing")));
    message()->setWordWrap(true);
    button()->setText(L(QStringLiteral("home.model_missing.open")));
    button()->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                           "border-radius: 12px; padding: 6px 12px; }")
                                .arg(colorFromHex(0xCA8A04).name()));
    connect(button(), &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
}
