#pragma once

#include "Murlowe/base/UserDefaultsKeys.h"
#include "Murlowe/dictation/DictationStore.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class AppSettings;
class AuthSession;
class BigPowerButton;
class HotkeySource;
class PermissionSource;
class QLabel;
class QVBoxLayout;
class RecentEntryRow;
class StatCard;
class UserDefaults;

// The home section: banners (permissions, a missing speech model, the e-mail address to
// confirm), the dictation switch with its status and the hint that names the way to dictate in this
// session (the hotkey, the trigger the desktop bound, or the command its key bindings run), the
// statistics and the two latest dictations with a link to the history. It changes two things only:
// the dictation switch, and the selected section (the history and settings links).
class HomeView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        AuthSession& session;
        DictationStore& store;
        UserDefaults& defaults;        // "ui.selectedSection", which the main window follows
        PermissionSource& permissions; // started while the screen is shown
        HotkeySource& hotkeys;         // how the keys reach the program, and what the desktop bound
        DictationStore::Clock now;
        // Why dictation cannot start for want of its speech model, or nothing (asked anew at every
        // look at the banners).
        std::function<std::optional<QString>()> missingSpeechModel = [] { return std::nullopt; };
    };

    explicit HomeView(Services services, QWidget* parent = nullptr);
    ~HomeView() override;

    static inline const QString kSelectedSectionKey = QString::fromLatin1(UserDefaultsKeys::selectedSection);

    // 1234567 → "1 234 567": the system locale's grouping with plain spaces.
    static QString formatNumber(int number);
    // The chip's text: the hotkey's glyphs, or an em dash when there are none.
    static QString hotkeyChipText(const QString& display);

    BigPowerButton* powerButton() const { return m_power; }
    QString statusText() const;
    QString hintText() const;
    QList<StatCard*> statCards() const { return m_stats; }
    QList<RecentEntryRow*> recentRows() const;
    QWidget* bannerArea() const { return m_bannerArea; }
    void openHistory();
    void openSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHero(QWidget* content);
    QWidget* buildStats();
    QWidget* buildRecent();
    void refreshBanners();
    void refreshHero();
    void refreshStats();
    void refreshRecent();
    void retranslate();

    Services m_services;
    QWidget* m_bannerArea = nullptr;
    QVBoxLayout* m_banners = nullptr;
    BigPowerButton* m_power = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_hint = nullptr;
    QLabel* m_hintPrefix = nullptr;
    QLabel* m_chip = nullptr;
    QLabel* m_hintSuffix = nullptr;
    // One line in place of the chip: dictation off, or no shortcut bound yet.
    QLabel* m_plainHint = nullptr;
    QList<StatCard*> m_stats;
    QLabel* m_recentHeader = nullptr;
    class QPushButton* m_historyLink = nullptr;
    QVBoxLayout* m_recentList = nullptr;
};
