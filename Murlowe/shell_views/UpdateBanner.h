#pragma once

#include "Murlowe/ui/HoverRow.h"

#include <optional>

// The gradient box near the foot of the sidebar that announces an update; a click starts the
// user-visible update check.
class UpdateBanner : public HoverRow {
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    void setVersion(std::optional<QString> version);
    // "An update is available", followed by one blank and the version when one is known.
    QString title() const;
    void retranslate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_version;
};
