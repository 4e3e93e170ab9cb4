#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The warning under the smart clean-up switch on a machine with less than 16 GiB of memory: the
// memory in whole GiB, and a button that turns the clean-up off.
class LowMemoryHint : public QWidget {
    Q_OBJECT
public:
    explicit LowMemoryHint(QWidget* parent = nullptr);

    // The machine's memory as the text shows it, rounded to whole GiB.
    void setMemoryGb(int gigabytes);
    QString text() const;
    QPushButton* disableButton() const { return m_button; }

signals:
    void disableRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    int m_memoryGb = 0;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};
