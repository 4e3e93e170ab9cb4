#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class Switch;

// An on/off setting on the settings page: its title over its subtitle, a flexible space and a
// switch, in a standard card of its own. The title may carry a small badge.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    enum class SubtitleWrap { SingleLine, Wraps };

    ToggleRow(QString titleKey, QString subtitleKey, QString badgeKey = {},
              SubtitleWrap wrap = SubtitleWrap::SingleLine, QWidget* parent = nullptr);

    bool isOn() const;
    // Shows a value held elsewhere; emits nothing. An unavailable row stays off.
    void setOn(bool on);
    // With a reason, the setting cannot act on this machine: the switch is off and disabled and
    // the reason stands in place of the subtitle. Without one the row is as usual again (the
    // caller shows the value anew).
    void setUnavailable(const std::optional<QString>& reason);
    bool isUnavailable() const { return m_unavailableReason.has_value(); }

    // What went wrong in carrying the setting out, shown under the subtitle with the button that
    // tries again (no button when `actionLabel` is empty); none hides it. Texts come localised.
    struct Problem {
        QString text;
        QString actionLabel;
    };
    void setProblem(const std::optional<Problem>& problem);
    // Empty while no problem is shown.
    QString problemText() const;
    QPushButton* problemAction() const { return m_problemAction; }
    void finishAnimation();
    Switch* switchButton() const { return m_switch; }
    QString titleText() const;
    QString subtitleText() const;
    QString badgeText() const;

signals:
    // The user flipped the switch.
    void toggled(bool on);
    // The user pressed the problem's button.
    void problemActionTriggered();

private:
    void retranslate();

    QString m_titleKey;
    QString m_subtitleKey;
    QString m_badgeKey;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_badge = nullptr;
    Switch* m_switch = nullptr;
    QWidget* m_problem = nullptr;
    QLabel* m_problemText = nullptr;
    QPushButton* m_problemAction = nullptr;
    bool m_subtitleWraps = false;
    std::optional<QString> m_unavailableReason;
};
