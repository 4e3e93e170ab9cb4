#pragma once

#include <QStringList>
#include <QWidget>

// The chosen hotkey as a row of key caps on the soft accent gradient, 240 by 100; an em dash when
// there is no key.
class HotkeyDisplay : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyDisplay(QWidget* parent = nullptr);

    void setKeys(const QStringList& keys);
    // The keys joined as a shortcut dialog writes them, or the dash.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_keys;
};
