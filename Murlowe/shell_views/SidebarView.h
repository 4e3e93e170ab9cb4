/*
 * Declares a view that reads its state from four services and reports the user's choice of section
 * through one signal. The owner passes the services in, listens to sectionChosen and calls
 * setSelection when the section changes elsewhere.
 */
#pragma once

#include "Murlowe/shell/AppSection.h"

#include <QList>
#include <QWidget>

class AppSettings;
class AuthSession;
class DictationStatusRow;
class PostProcDownloadBadge;
class PostProcModelState;
class SidebarFooterButton;
class SidebarItem;
class UpdateBanner;
class UpdateControlling;

// The main window's left column: logo and dictation status, one row per section, and at the foot
// the model-download badge, the update banner and the account button while each applies.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    // Held by reference for the view's whole life, so the four objects must outlive it.
    struct Services {
        AppSettings& settings;
        AuthSession& session;
        UpdateControlling& updates;
        PostProcModelState& postProc;
    };

    explicit SidebarView(Services services, QWidget* parent = nullptr);

    void setSelection(AppSection section);
    AppSection selection() const { return m_selection; }

    // The accessors hand out child widgets that the view still owns; callers must not delete them.
    const QList<SidebarItem*>& items() const { return m_items; }
    DictationStatusRow* statusRow() const { return m_status; }
    PostProcDownloadBadge* downloadBadge() const { return m_badge; }
    UpdateBanner* updateBanner() const { return m_banner; }
    SidebarFooterButton* footer() const { return m_footer; }

signals:
    // Emitted on a click on a row or the footer, also when that section is already selected;
    // setSelection does not emit it.
    void sectionChosen(AppSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Each refresh method rereads its service in full, so calling one more often than needed does
    // no harm.
    void refreshStatus();
    void refreshBadge();
    void refreshBanner();
    void refreshFooter();
    void retranslate();

    Services m_services;
    AppSection m_selection = AppSection::home;
    DictationStatusRow* m_status = nullptr;
    QList<SidebarItem*> m_items;
    PostProcDownloadBadge* m_badge = nullptr;
    QWidget* m_bannerSlot = nullptr;
    UpdateBanner* m_banner = nullptr;
    SidebarFooterButton* m_footer = nullptr;
};
