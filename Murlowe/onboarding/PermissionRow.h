#pragma once

#include "Murlowe/platform/Permissions.h"

#include <QWidget>
#include <functional>

class CapsuleButton;
class QLabel;
class WrappedLabel;

// One grant of the permissions step: its badge, title and explanation, what is missing when it is
// not granted, and a check mark or the button that asks for it or opens the settings.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(QString icon, std::function<void()> primaryAction, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setReading(const PermissionReading& reading);
    PermissionState state() const { return m_reading.state; }
    CapsuleButton* button() const { return m_button; }
    QString issueText() const;

    // The localisation key explaining `issue`, empty for none.
    static QString issueKey(PermissionIssue issue);
    // The localisation key of the button for a reading that is not granted; empty where no button
    // could help.
    static QString actionKey(const PermissionReading& reading);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    QString m_icon;
    PermissionReading m_reading;
    QLabel* m_badge = nullptr;
    WrappedLabel* m_title = nullptr;
    WrappedLabel* m_subtitle = nullptr;
    WrappedLabel* m_issue = nullptr;
    QWidget* m_granted = nullptr;
    QLabel* m_grantedText = nullptr;
    CapsuleButton* m_button = nullptr;
};
