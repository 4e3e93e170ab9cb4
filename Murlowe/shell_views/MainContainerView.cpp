/*
 * Shows one section's screen beside the sidebar, with the stored user default as the source of the
 * selection. A choice in the sidebar goes to select, which only writes the default; the change
 * signal then leads to showSelection, which marks the sidebar and swaps the screen. Writes from
 * elsewhere take the same path.
 */
#include "Murlowe/shell_views/MainContainerView.h"

#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QStackedWidget>

MainContainerView::MainContainerView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    // As tall as the window lets it be, up to its height: the screens scroll in what they get.
    setFixedWidth(kWidth);
    setMaximumHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new SidebarView(m_services.sidebar, this);
    m_sidebar->setFixedWidth(kSidebarWidth);
    row->addWidget(m_sidebar);

    auto* divider = new QWidget(this);
    // This pixel completes the fixed width: 200 + 1 + 540 = 741.
    divider->setFixedWidth(1);
    Widgets::fillBackground(*divider, Theme::hairline());
    row->addWidget(divider);

    m_content = new QStackedWidget(this);
    m_content->setFixedWidth(kContentWidth);
    Widgets::fillBackground(*m_content, Theme::windowBackground());
    row->addWidget(m_content);

    connect(m_sidebar, &SidebarView::sectionChosen, this, &MainContainerView::select);
    connect(&m_services.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == AppSections::kSelectedSectionKey)
            showSelection();
    });
    // A value stored earlier sends no signal now, so the first screen is shown directly.
    showSelection();
}

QSize MainContainerView::sizeHint() const
{
    return {kWidth, kHeight};
}

AppSection MainContainerView::selection() const
{
    const auto stored = m_services.defaults.stringValue(AppSections::kSelectedSectionKey);
    return stored ? AppSections::fromRawValue(*stored).value_or(AppSection::home) : m_services.initialSection;
}

void MainContainerView::select(AppSection section)
{
    m_services.defaults.setValue(AppSections::kSelectedSectionKey, AppSections::rawValue(section));
}

QWidget* MainContainerView::currentScreen() const
{
    return m_content->currentWidget();
}

void MainContainerView::showSelection()
{
    const AppSection section = selection();
    m_sidebar->setSelection(section);
    // The sidebar is marked before this test, but an unchanged section keeps its screen and
    // whatever state that holds.
    if (m_shown == section)
        return;
    m_shown = section;
    // Each section's screen is built anew, as a fresh visit of the section expects.
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        // removeWidget does not delete the screen. Deletion waits for the event loop, so a screen
        // whose own handler changed the section can finish that handler.
        old->deleteLater();
    }
    QWidget* screen = m_services.makeScreen(section, m_content);
    m_content->addWidget(screen);
    m_content->setCurrentWidget(screen);
}

void MainContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_services.onShown)
        m_services.onShown();
}
