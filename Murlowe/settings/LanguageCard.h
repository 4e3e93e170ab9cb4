#pragma once

#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/settings/SelectableCard.h"

class QLabel;

// One interface language: its icon over its title. The caller hands the title in already
// localised and hands it in again when the language changes.
class LanguageCard : public SelectableCard {
    Q_OBJECT
public:
    LanguageCard(AppLanguage language, const QString& title, QWidget* parent = nullptr);

    // "gear" for the system's choice, a closed book for a named language.
    static QString icon(AppLanguage language);

    AppLanguage language() const { return m_language; }
    QString titleText() const;
    void setTitle(const QString& title);

private:
    AppLanguage m_language;
    QLabel* m_title = nullptr;
};
