#pragma once

#include "Murlowe/account_screens/PasswordChecker.h"

#include <QColor>
#include <QWidget>

// Three segments filled by grade (none, weak, medium, strong) and the grade's name beside them in
// a slot at least 50 wide that stays even while empty, so the segments keep their width.
class PasswordStrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit PasswordStrengthBar(QWidget* parent = nullptr);

    void setStrength(PasswordStrength strength);
    PasswordStrength strength() const { return m_strength; }

    static int filledSegments(PasswordStrength strength);
    static QColor color(PasswordStrength strength);
    static QString label(PasswordStrength strength);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PasswordStrength m_strength = PasswordStrength::None;
};
