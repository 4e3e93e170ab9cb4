#pragma once

#include <QWidget>
#include <functional>

class MainButton;
class QLabel;

// The first page: the logo, a title, a subtitle and the call to action, which hands back to the flow.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(std::function<void()> onContinue, QWidget* parent = nullptr);

    void retranslate();
    MainButton* continueButton() const { return m_button; }
    // The page's width is fixed; in a frame shorter than the page would like, the page takes the
    // least height it can have, the logo giving way, so its button is in sight without scrolling.
    int heightForWidth(int width) const override;

private:
    std::function<void()> m_onContinue;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    MainButton* m_button = nullptr;
};
