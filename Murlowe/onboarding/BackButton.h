#pragma once

#include <QAbstractButton>

// The flow's back button: a left chevron on a faint hairline circle, 24 by 24.
class BackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
