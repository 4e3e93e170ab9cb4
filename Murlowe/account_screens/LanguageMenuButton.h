#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QIcon>
#include <QToolButton>

class AppSettings;

// The interface-language menu of the sign-in screen: a capsule with the stored language's flag and
// name; the menu lists system, Russian and English with a check on the stored one. A pick stores
// the language in the settings, also when it is the current one.
class LanguageMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit LanguageMenuButton(AppSettings& settings, QWidget* parent = nullptr);

    // The flag drawn as a small picture, so it shows without a colour-emoji font.
    static QIcon flagIcon(AppLanguage language, int size);
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSettings& m_settings;
};
