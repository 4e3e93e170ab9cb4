/*
 * Builds the sidebar column from top to bottom and keeps it in step with four services. Each
 * service's change signal leads to a refresh method that reads the current state afresh, so the
 * view holds no copy of it but what its child widgets show. Clicks on a row or on the footer go
 * the other way: they move the selection and then emit sectionChosen. The constructor builds the
 * widgets first, then connects, then runs each refresh once, because the signals report only later
 * changes.
 */
#include "Murlowe/shell_views/SidebarView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/shell_views/DictationStatusRow.h"
#include "Murlowe/shell_views/PostProcDownloadBadge.h"
#include "Murlowe/shell_views/SidebarFooterButton.h"
#include "Murlowe/shell_views/SidebarItem.h"
#include "Murlowe/shell_views/UpdateBanner.h"
#include "Murlowe/ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SidebarView::SidebarView(Services services, QWidget* parent) : QWidget(parent), m_services(services)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 26, 0, 0);
    column->setSpacing(0);

    if (const auto logo = Theme::logo()) {
        auto* image = new QLabel(this);
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels to stay sharp: at a ratio of 2 the 36 pixel height becomes 72.
        QPixmap scaled = logo->scaledToHeight(qRound(36 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        // 200 less the 18 pixel margins on both sides leaves 164. At a ratio of 2, a logo scaled
        // to 400 by 72 is 200 wide, so it is fitted into 328 by 72 and ends up 328 by 59. This
        // starts from the original again, so the image is not resampled twice.
        if (scaled.width() / ratio > 200 - 36)
            scaled = logo->scaled(QSize(qRound((200 - 36) * ratio), qRound(36 * ratio)), Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
        // The second scaling yields a new pixmap, which needs its ratio set again.
        scaled.setDevicePixelRatio(ratio);
        image->setPixmap(scaled);
        image->setAlignment(Qt::AlignCenter);
        image->setContentsMargins(18, 0, 18, 0);
        column->addWidget(image);
        column->addSpacing(10);
    }
    m_status = new DictationStatusRow(7, 6, this);
    column->addWidget(m_status, 0, Qt::AlignHCenter);

    auto* list = new QVBoxLayout();
    list->setContentsMargins(10, 14, 10, 0);
    list->setSpacing(2);
    for (AppSection section : AppSections::all) {
        auto* item = new SidebarItem(section, this);
        connect(item, &SidebarItem::clicked, this, [this, section] {
            // Selected before the signal goes out, so a slot that reads selection() already gets
            // the new section.
            setSelection(section);
            emit sectionChosen(section);
        });
        m_items.append(item);
        list->addWidget(item);
    }
    column->addLayout(list);
    column->addStretch(1);

    m_badge = new PostProcDownloadBadge(this);
    auto* badgeSlot = new QVBoxLayout();
    badgeSlot->setContentsMargins(10, 0, 10, 10);
    badgeSlot->addWidget(m_badge);
    column->addLayout(badgeSlot);

    m_banner = new UpdateBanner(this);
    connect(m_banner, &UpdateBanner::clicked, this, [this] { m_services.updates.checkForUpdatesManually(); });
    auto* bannerSlot = new QVBoxLayout();
    bannerSlot->setContentsMargins(10, 0, 10, 10);
    bannerSlot->addWidget(m_banner);
    column->addLayout(bannerSlot);

    m_footer = new SidebarFooterButton(this);
    // The account section is opened from here with the same two steps as a row.
    connect(m_footer, &SidebarFooterButton::clicked, this, [this] {
        setSelection(AppSection::account);
        emit sectionChosen(AppSection::account);
    });
    column->addWidget(m_footer);

    AppSettings& settings = m_services.settings;
    connect(&settings, &AppSettings::enabledChanged, this, &SidebarView::refreshStatus);
    connect(&m_services.session, &AuthSession::userChanged, this, &SidebarView::refreshFooter);
    connect(&m_services.updates, &UpdateControlling::availabilityChanged, this, &SidebarView::refreshBanner);
    connect(&m_services.postProc, &PostProcModelState::phaseChanged, this, &SidebarView::refreshBadge);
    // Placed after the widgets are built, as retranslate uses the rows, the banner, the footer,
    // the status and the badge.
    followLanguage(this, &SidebarView::retranslate);

    setSelection(AppSection::home);
    refreshStatus();
    refreshBadge();
    refreshBanner();
    refreshFooter();
}

// Only changes the look and the stored section. It emits nothing, so the owner can call it from
// its own navigation without setting off sectionChosen.
void SidebarView::setSelection(AppSection section)
{
    m_selection = section;
    for (SidebarItem* item : m_items)
        item->setSelected(item->section() == section);
    // The footer counts as the account section's entry, so choosing that section highlights it and
    // choosing another clears it.
    m_footer->setSelected(section == AppSection::account);
}

void SidebarView::refreshStatus()
{
    const bool on = m_services.settings.isEnabled();
    m_status->setActive(on, L(on ? QStringLiteral("status.active") : QStringLiteral("status.disabled")));
}

void SidebarView::refreshBadge()
{
    m_badge->setVisible(m_services.postProc.isDownloading());
    // Also run by retranslate with unchanged progress, since setting it is what rebuilds the
    // badge's text.
    m_badge->setProgress(m_services.postProc.progress());
}

void SidebarView::refreshBanner()
{
    m_banner->setVisible(m_services.updates.updateAvailable());
    m_banner->setVersion(m_services.updates.latestVersionString());
}

void SidebarView::refreshFooter()
{
    const auto& user = m_services.session.user();
    m_footer->setVisible(user.has_value());
    // Signed out there is no user to read, so the button is just hidden and keeps its old content
    // until the next user arrives.
    if (user)
        m_footer->setUser(*user);
}

void SidebarView::retranslate()
{
    for (SidebarItem* item : m_items)
        item->retranslate();
    m_banner->retranslate();
    m_footer->retranslate();
    // Status and badge have no retranslate of their own here; refreshing them fetches their texts
    // in the new language.
    refreshStatus();
    refreshBadge();
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::cardBackground());
}
