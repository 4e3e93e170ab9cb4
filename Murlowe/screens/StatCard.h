#pragma once

#include "Murlowe/ui/RoundedPanel.h"

class QLabel;

// One figure of the home screen's statistics row: a symbol, the figure with its unit, a caption.
class StatCard : public RoundedPanel {
    Q_OBJECT
public:
    StatCard(const QString& icon, QWidget* parent = nullptr);

    void setContent(const QString& value, const QString& unit, const QString& label);
    QString value() const;
    QString unit() const;
    QString label() const;

private:
    QLabel* m_value = nullptr;
    QLabel* m_unit = nullptr;
    QLabel* m_label = nullptr;
};
