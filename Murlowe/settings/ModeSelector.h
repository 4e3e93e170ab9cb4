#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QList>
#include <QWidget>

class ModeCard;

// The two recording-mode cards side by side, smart on the left and classic on the right. It shows
// the mode it is given and reports every click, also on the card already chosen.
class ModeSelector : public QWidget {
    Q_OBJECT
public:
    explicit ModeSelector(RecordingMode selection, QWidget* parent = nullptr);

    RecordingMode selection() const { return m_selection; }
    // Shows a mode chosen elsewhere; emits nothing.
    void setSelection(RecordingMode mode);
    void finishAnimation();
    ModeCard* card(RecordingMode mode) const;

signals:
    void chosen(RecordingMode mode);

private:
    RecordingMode m_selection;
    QList<ModeCard*> m_cards;
};
