#pragma once

#include "Murlowe/ui/HoverRow.h"

#include <functional>

// A link row of the help screen's legal card: a title and an arrow; the whole padded row is the
// button, shaded while the pointer is over it.
class LegalLinkRow : public HoverRow {
    Q_OBJECT
public:
    LegalLinkRow(QString title, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
