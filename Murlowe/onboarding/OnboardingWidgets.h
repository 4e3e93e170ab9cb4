#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class QLabel;
class QVBoxLayout;
class WrappedLabel;

// Pieces every onboarding page shares.
namespace OnboardingWidgets {

constexpr int kPageWidth = 480;
constexpr int kPageHeight = 720;
constexpr int kContentWidth = kPageWidth - 2 * 32;
inline QColor successGreen()
{
    return QColor(0x16, 0xA3, 0x4A);
}
inline QColor errorOrange()
{
    return QColor(0xC2, 0x41, 0x0C);
}

// The column of a step page, `kPageWidth` wide: 32 pixels of side padding, 28 above and below, 22
// between blocks.
QVBoxLayout* pageColumn(QWidget* page);

// A centred, wrapped text at most `maxWidth` wide (0: the page's content width).
WrappedLabel* centredText(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent,
                          int maxWidth = 0);

struct Header {
    QLabel* title;
    QLabel* subtitle;
};
// A step's title (22 bold navy) over its centred subtitle (12, secondary), 6 apart, added to `column`;
// a positive `subtitleMaxWidth` keeps the subtitle narrower than the page.
Header addHeader(QWidget* page, QVBoxLayout* column, int subtitleMaxWidth = 0);

} // namespace OnboardingWidgets

// The wide button that ends a page: bold white text on the accent gradient in a rounded rectangle
// of radius 12, the hairline colour while disabled.
class MainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MainButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
