#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QWidget>

class QVariantAnimation;

// The small icon of one dictation state: a microphone or a spinning arc in a breathing blue glow,
// a slashed microphone or a lock in a still glow, nothing while idle. Every length is a multiple
// of `size`. A new state takes a new indicator, so its animations start from the beginning.
class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    StatusIndicator(DictationState state, qreal size, QWidget* parent = nullptr);

    DictationState state() const { return m_state; }
    qreal iconSize() const { return m_size; }
    // The glow's phase: 0 dimmest and smallest, 1 brightest and largest; 0.6 for a still glow.
    qreal pulse() const { return m_pulse; }
    // The spinner's rotation in degrees, clockwise.
    qreal angle() const { return m_angle; }
    bool isAnimating() const;

    static qreal spinnerLineWidth(qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintGlow(QPainter& painter) const;
    void paintSymbol(QPainter& painter, const QString& name) const;
    void paintSlashedMicrophone(QPainter& painter) const;
    void paintSpinner(QPainter& painter) const;

    DictationState m_state;
    qreal m_size;
    qreal m_pulse = 0;
    qreal m_angle = 0;
    QVariantAnimation* m_breath = nullptr;
    QVariantAnimation* m_spin = nullptr;
};
