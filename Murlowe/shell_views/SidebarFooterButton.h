#pragma once

#include <QAbstractButton>

class AvatarView;
struct User;

// The account button at the foot of the sidebar: avatar, name and e-mail of the signed-in user.
class SidebarFooterButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarFooterButton(QWidget* parent = nullptr);

    void setUser(const User& user);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Selected wins over hover; otherwise the window background.
    QColor backgroundColor() const;
    void retranslate();

    QSize sizeHint() const override { return {200, 54}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AvatarView* m_avatar = nullptr;
    QString m_name;
    QString m_email;
    bool m_selected = false;
    bool m_hovering = false;
};
