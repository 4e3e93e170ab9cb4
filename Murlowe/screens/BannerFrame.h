#pragma once

#include "Murlowe/ui/RoundedPanel.h"

class QLabel;
class QPushButton;

// The pale yellow notice box of the home screen's banners: a symbol, a message and one button.
class BannerFrame : public RoundedPanel {
    Q_OBJECT
public:
    BannerFrame(const QString& symbol, QWidget* parent = nullptr);

    QLabel* message() const { return m_message; }
    QPushButton* button() const { return m_button; }

private:
    QLabel* m_message = nullptr;
    QPushButton* m_button = nullptr;
};
