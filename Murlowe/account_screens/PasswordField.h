#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The password input with an eye button that shows or masks the text. The text and the reveal
// flag belong to the screen: the field reports edits and clicks and shows what it is given.
// A click anywhere in the box outside the eye puts the keyboard focus into the input.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    void setPlaceholder(const QString& placeholder);
    void setText(const QString& text);
    void setRevealed(bool revealed);
    bool isRevealed() const { return m_revealed; }

    QLineEdit* input() const { return m_input; }
    QToolButton* eyeButton() const { return m_eye; }

signals:
    void textEdited(const QString& text);
    void revealToggled();
    void returnPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateEye();

    QLineEdit* m_input = nullptr;
    QToolButton* m_eye = nullptr;
    bool m_revealed = false;
};
