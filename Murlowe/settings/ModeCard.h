#pragma once

#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/settings/SelectableCard.h"

class QLabel;

// One recording mode: its symbol and title over a description of up to five lines, the height of
// five always kept. Its texts follow the interface language.
class ModeCard : public SelectableCard {
    Q_OBJECT
public:
    static constexpr int kSubtitleLines = 5;

    explicit ModeCard(RecordingMode mode, QWidget* parent = nullptr);

    RecordingMode mode() const { return m_mode; }
    QString titleText() const;
    QString subtitleText() const;

private:
    void retranslate();

    RecordingMode m_mode;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};
