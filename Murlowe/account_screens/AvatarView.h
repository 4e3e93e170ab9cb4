#pragma once

#include <QWidget>

// A disc in the accent gradient with the initials in white, bold at 0.38 of the diameter.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    AvatarView(QString initials, int size, QWidget* parent = nullptr);

    const QString& initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
};
