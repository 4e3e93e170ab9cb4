#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QWidget>

class OverlayController;
class QLabel;
class StatusIndicator;

// What the indicator window draws: the status icon of the controller's state, with a caption when
// the microphone is busy or nobody is signed in. No background: the icon floats over the desktop.
// As wide as the panel, and as tall as the panel or its content, whichever is taller, so that no
// caption line is cut off.
class RecordingOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit RecordingOverlayView(OverlayController& controller, QWidget* parent = nullptr);

    static int stateID(DictationState state);

    StatusIndicator* indicator() const { return m_indicator; }
    // The caption lines under the icon, top to bottom; none in the other states.
    QList<QLabel*> captions() const { return m_captions; }

signals:
    // The content needs another height than before.
    void heightChanged(int height);

private:
    void showState(DictationState state);
    void updateTexts();
    QLabel* addCaption(int pixelSize, QFont::Weight weight, qreal opacity);

    OverlayController& m_controller;
    int m_stateID = -1;
    QWidget* m_content = nullptr;
    StatusIndicator* m_indicator = nullptr;
    QList<QLabel*> m_captions;
};
