#pragma once

#include <QComboBox>

// A drop-down list whose chosen entry, when longer than the field beside the arrow, ends in "…"
// and is shown whole in its tooltip: device names can be far longer than any field.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_shownText;
};
