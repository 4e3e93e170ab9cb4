#pragma once

#include "Murlowe/screens/BannerFrame.h"

#include <functional>

// Says that dictation has no speech model to recognise with, and opens the settings where it is
// downloaded.
class ModelMissingBanner : public BannerFrame {
    Q_OBJECT
public:
    ModelMissingBanner(std::function<void()> openSettings, QWidget* parent = nullptr);
};
