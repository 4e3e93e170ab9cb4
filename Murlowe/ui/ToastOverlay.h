#pragma once

#include "Murlowe/base/Toast.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

class ToastCenter;
class ToastBubble;

// Draws the notice of a ToastCenter over `host` (the main window's content): one coloured bubble
// inset 16 pixels from the bottom and trailing edges, in a slot at most 380 pixels wide. It slides
// in from the bottom and fades, and out the same way; a replacing notice reuses the bubble.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    ToastOverlay(ToastCenter& center, QWidget* host);

    // The bubble on screen, or null (tests, screenshots).
    ToastBubble* bubble() const { return m_bubble; }
    void setAnimated(bool animated) { m_animated = animated; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent();
    void animate(bool coming);
    void settle();
    void place();
    QRect restingGeometry() const;

    ToastCenter& m_center;
    QPointer<QWidget> m_host;
    ToastBubble* m_bubble = nullptr;
    QUuid m_shownId;
    bool m_animated = true;
    QPropertyAnimation* m_slide = nullptr;
};

// The bubble itself: kind icon, message (at most two lines), optional action, close button.
class ToastBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 380;

    explicit ToastBubble(QWidget* parent = nullptr);

    void setToast(const Toast& toast);
    void setShadow(bool on);
    const QString& shownMessage() const { return m_shownMessage; }
    bool hasActionButton() const { return !m_action->isHidden(); }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* closeButton() const { return m_close; }
    QColor background() const { return m_background; }
    QString iconName() const { return m_iconName; }

signals:
    void actionPressed();
    void closePressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_close = nullptr;
    QColor m_background;
    QString m_iconName;
    QString m_shownMessage;
};
