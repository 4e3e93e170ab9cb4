#pragma once

#include <QWidget>

class QLabel;

// The one-line dictation status: a green dot and "active" while dictation is on (and, where the
// caller says so, a user is signed in), else a grey dot and "disabled".
class DictationStatusRow : public QWidget {
    Q_OBJECT
public:
    DictationStatusRow(int dotSize, int spacing, QWidget* parent = nullptr);

    void setActive(bool active, const QString& text);
    bool isActive() const { return m_active; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_dotSize;
    bool m_active = false;
    QLabel* m_label = nullptr;
};
