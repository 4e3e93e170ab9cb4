#pragma once

#include <QWidget>

class QVariantAnimation;

// A small indeterminate spinner: an arc of the secondary text colour turning once a second while shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_rotation = nullptr;
    int m_angle = 0;
};
