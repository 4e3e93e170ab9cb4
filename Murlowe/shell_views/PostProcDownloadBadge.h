#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// Shows the smart clean-up's model download (and preparation, at 100 %) in the sidebar.
class PostProcDownloadBadge : public QWidget {
    Q_OBJECT
public:
    explicit PostProcDownloadBadge(QWidget* parent = nullptr);

    // The text rounds halves away from zero; only the bar is clamped to 0 … 1.
    void setProgress(double progress);
    QString text() const;
    int barValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};
