#pragma once

#include <QTimer>
#include <QWidget>

// The small circular activity indicator of the update window's status rows; turns only while shown.
class UpdateSpinner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int kDiameter = 16;
    static constexpr int kSpokes = 8;
    QTimer m_timer;
    int m_step = 0;
};
