#pragma once

#include <QPixmap>
#include <QWidget>

// A picture that asks for its own size and, where the page is shorter than that (a large scale on
// a small screen), gives up height down to `minimumHeight`, drawn smaller and centred, so that what
// follows it on the page stays in sight.
class FittingPicture : public QWidget {
    Q_OBJECT
public:
    FittingPicture(QPixmap picture, int minimumHeight, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture's size as drawn now.
    QSize drawnSize() const;

    QPixmap m_picture;
    int m_minimumHeight;
};
