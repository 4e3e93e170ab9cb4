/*
 * Draws a label into an image without showing a window and counts pixels with a gray value below
 * 100. Black text on white must leave more than 50, so a blank rendering fails.
 */
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(SmokeWidget, LabelRendersItsTextIntoPixels)
{
    QLabel label(QStringLiteral("Murlowe"));
    label.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 24px;"));
    label.resize(200, 60);
    const QImage image = label.grab().toImage();
    ASSERT_FALSE(image.isNull());

    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 50) << "the text drew no dark pixels";
}
