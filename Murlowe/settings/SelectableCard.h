#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <utility>

class QLabel;
class QVBoxLayout;

// Wraps `label` onto at most `lines` lines and always takes the height of that many, so cards side
// by side keep one height whatever their texts; text past the last line is cut.
void reserveLines(QLabel* label, int lines);

// The look the settings page's choice cards share: a rounded rectangle of radius 12 with 12 pixels
// of padding, filled with the soft accent gradient and outlined in brand blue at 1.5 pixels while
// selected, white with a 1-pixel hairline otherwise. A click anywhere on the card that no button
// inside it takes emits clicked(). Changes of the selection animate ease-in-out over 0.15 s.
class SelectableCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSelectionAnimationMs = 150;

    explicit SelectableCard(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Puts the look where the selection says at once (screenshots, tests).
    void finishAnimation();
    // 0 unselected … 1 selected, animated.
    double selection() const { return m_selection; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionLookChanged();

protected:
    // Holds the card's content inside its padding.
    QVBoxLayout* body() const { return m_body; }
    // Adds the row of the card's symbol and bold title, 6 pixels apart at the leading edge, and
    // under it a description that always takes `descriptionLines` lines. Returns the two labels.
    std::pair<QLabel*, QLabel*> addTitleAndDescription(const QString& symbol, int pixelSize,
                                                       int descriptionLines);
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    double m_selection = 0;
    QVariantAnimation m_animation;
    QVBoxLayout* m_body = nullptr;
};

// A system symbol painted in the secondary text colour, turning to the accent gradient as its card
// is selected.
class CardSymbol : public QWidget {
    Q_OBJECT
public:
    CardSymbol(QString symbol, int pixelSize, const SelectableCard& card, QWidget* parent);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    const SelectableCard& m_card;
};
