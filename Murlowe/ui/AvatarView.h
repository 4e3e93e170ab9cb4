#pragma once

#include <QWidget>

// The round badge with a user's initials on the brand gradient: 30 pixels in the sidebar, 64 on the
// account page. The initials are drawn as given, neither measured nor shortened.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    AvatarView(QString initials, int size, QWidget* parent = nullptr);

    void setInitials(const QString& initials);
    const QString& initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
};
