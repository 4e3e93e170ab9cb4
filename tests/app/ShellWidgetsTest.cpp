#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/platform/PortalParentWindow.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/shell_views/DictationStatusRow.h"
#include "Murlowe/shell_views/MainContainerView.h"
#include "Murlowe/shell_views/MenuBarContentView.h"
#include "Murlowe/shell_views/PostProcDownloadBadge.h"
#include "Murlowe/shell_views/SidebarFooterButton.h"
#include "Murlowe/shell_views/SidebarItem.h"
#include "Murlowe/shell_views/TrayController.h"
#include "Murlowe/shell_views/UpdateBanner.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"
#include "tests/support/LayoutFaults.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/ScriptedUpdates.h"
#include "tests/support/SessionServices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TrayHost.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The shell's widgets on settings and defaults of a private home and a session on the demo
// client; `signedIn` stores a profile before the session is made, as a previous run would have.
class ShellWidgetsTest : public testing::Test {
protected:
    ShellWidgetsTest()
    {
        // The settings hand their language to the centre at the next turn: the same, not the system's.
        m_settings.setLanguage(AppLanguage::En);
        m_texts.setLanguage(AppLanguage::En);
    }

    void makeSession(bool signedIn)
    {
        if (signedIn) {
            User user;
            user.displayName = QStringLiteral("Ada Lovelace");
            user.email = QStringLiteral("ada@example.org");
            user.memberSince = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
            QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
            UserStore::save(user);
        }
        m_session = std::make_unique<AuthSession>(
            sessionServices(std::make_shared<MockAPIClient>(m_glossary, m_secrets, m_scheduler), m_scheduler,
                            m_toasts, m_defaults, m_secrets, m_webSignIns));
    }

    MainContainerView* makeContainer(QStringList* built = nullptr, AppSection initial = AppSection::home)
    {
        return new MainContainerView({
            .sidebar = {m_settings, *m_session, m_updates, m_postProc},
            .defaults = m_defaults,
            .initialSection = initial,
            .makeScreen =
                [built](AppSection section, QWidget* parent) {
                    if (built)
                        built->append(AppSections::rawValue(section));
                    auto* screen = new QLabel(AppSections::rawValue(section), parent);
                    screen->setObjectName(AppSections::rawValue(section));
                    return screen;
                },
            .onShown = [this] { ++m_shownCount; },
        });
    }

    PrivateHome m_home;
    RecordingAutostart m_autostart;
    UserDefaults m_defaults{m_home.path(QStringLiteral("config/Murlowe/defaults.ini"))};
    // The one centre the settings drive and the widgets read, registered as the application's is.
    LocalizationCenter m_texts{QStringLiteral(":/l10n"), {QStringLiteral("en")}};
    SharedInstance<LocalizationCenter> m_textsRegistration{m_texts};
    AppSettings m_settings{AppSettings::Services{m_autostart, m_defaults, m_texts}};
    ManualScheduler m_scheduler;
    ToastCenter m_toasts{m_scheduler};
    MemorySecrets m_secrets;
    RecordingUrlOpener m_browser;
    WebOAuthSession m_webSignIns{m_browser};
    ListGlossary m_glossary;
    ScriptedUpdates m_updates;
    PostProcModelState m_postProc;
    std::unique_ptr<AuthSession> m_session;
    int m_shownCount = 0;
};

TEST_F(ShellWidgetsTest, SelectionFollowsTheStoredSectionAndFallsBackToHome)
{
    makeSession(false);
    QStringList built;
    std::unique_ptr<MainContainerView> container(makeContainer(&built));
    // The Part's size where the window has room; only the height gives way on a small screen.
    EXPECT_EQ(container->sizeHint(), QSize(741, 720));
    EXPECT_EQ(container->minimumWidth(), 741);
    EXPECT_EQ(container->maximumWidth(), 741);
    container->resize(container->sizeHint());
    EXPECT_EQ(container->sidebar()->width(), 200);
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("home"));

    // Another screen writes the key: the content and the highlight follow at once.
    m_defaults.setValue(QStringLiteral("ui.selectedSection"), QStringLiteral("history"));
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("history"));
    EXPECT_TRUE(container->sidebar()->items().at(1)->isSelected());
    EXPECT_FALSE(container->sidebar()->items().at(0)->isSelected());

    // A name of no section shows home and leaves the stored text alone.
    m_defaults.setValue(QStringLiteral("ui.selectedSection"), QStringLiteral("Home"));
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("home"));
    EXPECT_EQ(m_defaults.stringValue(QStringLiteral("ui.selectedSection")), QStringLiteral("Home"));
    EXPECT_TRUE(container->sidebar()->items().at(0)->isSelected());

    // A row's click stores its section.
    container->sidebar()->items().at(5)->click();
    EXPECT_EQ(m_defaults.stringValue(QStringLiteral("ui.selectedSection")), QStringLiteral("help"));
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("help"));
    EXPECT_EQ(built, (QStringList{"home", "history", "home", "help"}));

    // Each showing runs the start-up hook once.
    container->show();
    EXPECT_EQ(m_shownCount, 1);
}

// The launch's "--section=" section shows only while nothing is stored.
TEST_F(ShellWidgetsTest, InitialSectionIsTheDefaultOfAnEmptyStore)
{
    makeSession(false);
    std::unique_ptr<MainContainerView> container(makeContainer(nullptr, AppSection::settings));
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("settings"));
    EXPECT_FALSE(m_defaults.stringValue(QStringLiteral("ui.selectedSection")).has_value());
    m_defaults.setValue(QStringLiteral("ui.selectedSection"), QStringLiteral("history"));
    container.reset(makeContainer(nullptr, AppSection::settings));
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("history"));
}

TEST_F(ShellWidgetsTest, SidebarStatusBadgeBannerAndFooter)
{
    makeSession(true);
    std::unique_ptr<MainContainerView> container(makeContainer());
    SidebarView* sidebar = container->sidebar();
    container->show();

    m_settings.setEnabled(false);
    EXPECT_FALSE(sidebar->statusRow()->isActive());
    EXPECT_EQ(sidebar->statusRow()->text(), QStringLiteral("Dictation is off"));
    m_settings.setEnabled(true);
    EXPECT_TRUE(sidebar->statusRow()->isActive());

    EXPECT_FALSE(sidebar->downloadBadge()->isVisible());
    m_postProc.set(PostProcModelState::Phase::downloading(0.125));
    EXPECT_TRUE(sidebar->downloadBadge()->isVisible());
    EXPECT_TRUE(sidebar->downloadBadge()->text().contains(QStringLiteral("13%")));
    EXPECT_EQ(sidebar->downloadBadge()->barValue(), 125);
    // The figure is drawn, not only held: the badge's text shows whole in both languages, while
    // downloading and while preparing at 100.
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        m_texts.setLanguage(language);
        for (const auto& phase :
             {PostProcModelState::Phase::downloading(0.125), PostProcModelState::Phase::preparing()}) {
            m_postProc.set(phase);
            QCoreApplication::processEvents();
            EXPECT_EQ(LayoutFaults::of(*sidebar->downloadBadge()), QStringList()) << phase.fraction();
        }
    }
    m_texts.setLanguage(AppLanguage::En);

    EXPECT_FALSE(sidebar->updateBanner()->isVisible());
    m_updates.announce(QString());
    EXPECT_TRUE(sidebar->updateBanner()->isVisible());
    EXPECT_EQ(sidebar->updateBanner()->title(), QStringLiteral("Update available "));
    m_updates.announce(QStringLiteral("1.4"));
    EXPECT_EQ(sidebar->updateBanner()->toolTip(), QStringLiteral("Update available 1.4"));
    sidebar->updateBanner()->click();
    EXPECT_EQ(m_updates.manualChecks, 1);
    // The badge sits above the banner, both above the account button.
    EXPECT_LT(sidebar->downloadBadge()->mapTo(sidebar, QPoint()).y(),
              sidebar->updateBanner()->mapTo(sidebar, QPoint()).y());
    EXPECT_LT(sidebar->updateBanner()->mapTo(sidebar, QPoint()).y(),
              sidebar->footer()->mapTo(sidebar, QPoint()).y());

    ASSERT_TRUE(sidebar->footer()->isVisible());
    sidebar->footer()->click();
    EXPECT_TRUE(sidebar->footer()->isSelected());
    EXPECT_TRUE(sidebar->items().at(3)->isSelected());
    EXPECT_EQ(container->currentScreen()->objectName(), QStringLiteral("account"));

    m_session->signOut();
    EXPECT_FALSE(sidebar->footer()->isVisible());
}

TEST_F(ShellWidgetsTest, SidebarTextsFollowTheInterfaceLanguage)
{
    makeSession(false);
    m_settings.setEnabled(false);
    std::unique_ptr<MainContainerView> container(makeContainer());
    EXPECT_EQ(container->sidebar()->items().at(0)->text(), QStringLiteral("Home"));
    m_texts.setLanguage(AppLanguage::Ru);
    EXPECT_EQ(container->sidebar()->items().at(0)->text(), QStringLiteral("Главная"));
    EXPECT_EQ(container->sidebar()->statusRow()->text(), QStringLiteral("Диктовка выключена"));
}

TEST_F(ShellWidgetsTest, PopoverWritesSettingsAndDisablesTheSwitchWhenSignedOut)
{
    makeSession(false);
    int opened = 0;
    int quits = 0;
    MenuBarContentView popover({.settings = m_settings,
                                .session = *m_session,
                                .openMainWindow = [&] { ++opened; },
                                .quit = [&] { ++quits; }});
    EXPECT_EQ(popover.width(), 296);
    EXPECT_FALSE(popover.dictationSwitch()->isEnabled());
    EXPECT_FALSE(popover.statusRow()->isActive());

    // Choosing the current mode writes it again; choosing the other switches.
    m_settings.setMode(RecordingMode::Smart);
    int modeWrites = 0;
    QObject::connect(&m_settings, &AppSettings::modeChanged, [&] { ++modeWrites; });
    QList<QAction*> modes = popover.modeChip()->menu()->actions();
    ASSERT_EQ(modes.size(), 2);
    EXPECT_FALSE(modes.at(0)->icon().isNull()); // the current one carries the checkmark
    modes.at(0)->trigger();
    popover.modeChip()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(m_settings.mode(), RecordingMode::Classic);
    EXPECT_GE(modeWrites, 1);

    // A stored language the menu does not offer: no checkmark, and choosing replaces it.
    m_settings.setSpeechLanguage(SpeechLanguage::En);
    QList<QAction*> languages = popover.languageChip()->menu()->actions();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_TRUE(languages.at(0)->icon().isNull() && languages.at(1)->icon().isNull());
    EXPECT_EQ(popover.languageChip()->text(), QStringLiteral("English"));
    languages.at(1)->trigger();
    EXPECT_EQ(m_settings.speechLanguage(), SpeechLanguage::Ru);

    QTest::mouseClick(popover.openButton(), Qt::LeftButton);
    QTest::mouseClick(popover.quitButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 1);
}

// Whether the switch, as drawn now, has its white knob at the track's "on" end.
bool knobDrawnOn(Switch& control)
{
    const QImage picture = control.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QPointF middle(control.width() / 2.0, control.height() / 2.0);
    // The knob's centre when on, and the same spot of the track when off: 8 right of the middle.
    const QColor at = picture.pixelColor(((middle + QPointF(8, 0)) * ratio).toPoint());
    return at.lightnessF() > 0.97;
}

// The popover shows the state it has from the first frame it is shown, however the state changed
// while it was hidden: the switch never slides from the other side as it appears.
TEST_F(ShellWidgetsTest, ThePopoverShowsTheDictationStateFromItsFirstFrame)
{
    makeSession(true);
    m_settings.setEnabled(true);
    MenuBarContentView popover(
        {.settings = m_settings, .session = *m_session, .openMainWindow = [] {}, .quit = [] {}});
    for (const bool enabled : {true, false, true}) {
        m_settings.setEnabled(enabled);
        popover.show();
        EXPECT_EQ(popover.statusRow()->isActive(), enabled);
        EXPECT_EQ(knobDrawnOn(*popover.dictationSwitch()), enabled)
            << popover.statusRow()->text().toStdString();
        popover.hide();
    }
}

// How the tray picture looks over a panel of the given colour: the share of its pixels that stand
// out from the panel, whether anything but grey and the update dot's blue is drawn, and whether
// that blue sits in its top-right quarter.
struct PanelView {
    double contrastingShare = 0;
    bool colouredOutsideTheDot = false;
    bool dotAtTopRight = false;
};

PanelView overPanel(const QImage& picture, const QColor& panel)
{
    PanelView view;
    int contrasting = 0;
    const QColor blue = Theme::brandBlue();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            const double a = pixel.alphaF();
            const auto over = [&](double top, double bottom) { return top * a + bottom * (1 - a); };
            const double lightness = over(pixel.lightnessF(), panel.lightnessF());
            if (std::abs(lightness - panel.lightnessF()) > 0.4)
                ++contrasting;
            const bool blueish = std::abs(pixel.hueF() - blue.hueF()) < 0.05 && pixel.saturationF() > 0.5;
            if (blueish && pixel.alpha() > 200 && x >= picture.width() / 2 && y < picture.height() / 2)
                view.dotAtTopRight = true;
            else if (pixel.saturationF() > 0.15 && pixel.alpha() > 60)
                view.colouredOutsideTheDot = true;
        }
    }
    view.contrastingShare = double(contrasting) / (picture.width() * picture.height());
    return view;
}

TEST_F(ShellWidgetsTest, TrayIconIsAMonochromeSymbolThatReadsOnLightAndDarkPanels)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    const TrayHost host;
    MURLOWE_REQUIRE(host.missing());
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    TrayController tray({
        .updates = m_updates,
        .makePopoverContent = [](QWidget* parent) { return new QWidget(parent); },
        .openMainWindow = [] {},
        .quit = [] {},
        .text = [](const QString& key) { return key; },
    });
    ASSERT_TRUE(tray.install());

    for (const int size : {16, 22, 32}) {
        SCOPED_TRACE(size);
        const QImage plain = tray.icon().pixmap(size).toImage();
        for (const QColor panel : {QColor(0xF2, 0xF2, 0xF2), QColor(0x20, 0x20, 0x20)}) {
            SCOPED_TRACE(panel.name().toStdString());
            const PanelView view = overPanel(plain, panel);
            EXPECT_GT(view.contrastingShare, 0.15);
            EXPECT_FALSE(view.colouredOutsideTheDot);
            EXPECT_FALSE(view.dotAtTopRight);
        }
    }
    m_updates.announce(QStringLiteral("2.0"));
    EXPECT_TRUE(overPanel(tray.icon().pixmap(22).toImage(), Qt::white).dotAtTopRight);
}

// After an update installed silently, the tray's menu and its popover say what version came, in the
// language of the moment; after any other start they say nothing of it.
TEST_F(ShellWidgetsTest, TheTrayMenuAndPopoverNameTheVersionASilentUpdateBrought)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    const TrayHost host;
    MURLOWE_REQUIRE(host.missing());
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    makeSession(true);
    QString said = QStringLiteral("Updated to 1.0.101");
    const auto note = [&said] { return said; };
    const auto tray = [&](std::function<QString()> updateNote) {
        return std::make_unique<TrayController>(TrayController::Services{
            .updates = m_updates,
            .makePopoverContent = [](QWidget* parent) { return new QWidget(parent); },
            .openMainWindow = [] {},
            .quit = [] {},
            .text = [](const QString& key) { return key; },
            .updateNote = std::move(updateNote),
        });
    };
    const auto popover = [&](std::function<QString()> updateNote) {
        return std::make_unique<MenuBarContentView>(MenuBarContentView::Services{
            .settings = m_settings,
            .session = *m_session,
            .openMainWindow = [] {},
            .quit = [] {},
            .updateNote = std::move(updateNote),
        });
    };

    {
        const auto plain = tray({});
        ASSERT_TRUE(plain->install());
        EXPECT_EQ(plain->contextMenu()->actions().at(0)->text(), QStringLiteral("menubar.action.open"));
        EXPECT_EQ(popover({})->updateNote(), nullptr);
    }

    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    const auto updated = tray(note);
    ASSERT_TRUE(updated->install());
    const QList<QAction*> items = updated->contextMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0)->text(), said);
    EXPECT_FALSE(items.at(0)->isEnabled());
    EXPECT_TRUE(items.at(1)->isSeparator());
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("menubar.action.open"));
    const auto updatedPopover = popover(note);
    ASSERT_TRUE(updatedPopover->updateNote());
    EXPECT_EQ(updatedPopover->updateNote()->text(), said);

    said = QStringLiteral("Обновлено до 1.0.101");
    updated->retranslate();
    m_settings.setLanguage(AppLanguage::Ru);
    QCoreApplication::processEvents();
    EXPECT_EQ(updated->contextMenu()->actions().at(0)->text(), said);
    EXPECT_EQ(updatedPopover->updateNote()->text(), said);
}

TEST_F(ShellWidgetsTest, WindowRegistryKeepsOneWindowPerId)
{
    WindowRegistry registry;
    int made = 0;
    registry.add(QStringLiteral("main"), [&] {
        ++made;
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("Murlowe"));
        return window;
    });
    registry.open(QStringLiteral("main"));
    QWidget* first = registry.window(QStringLiteral("main"));
    ASSERT_NE(first, nullptr);
    first->showMinimized();
    registry.open(QStringLiteral("main"));
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(first->isMinimized());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window(QStringLiteral("main")), nullptr);
    registry.open(QStringLiteral("main"));
    EXPECT_EQ(made, 2);
    delete registry.window(QStringLiteral("main"));
}

// The desktop's dialogs (shortcuts, consent) stand over the window that asked, named as the portals
// name X windows; before the window exists, or off X11, the dialog stands on its own.
TEST(PortalParentWindow, NamesTheXWindowOfTheWidget)
{
    QWidget window;
    EXPECT_EQ(portalParentWindow(window.windowHandle()), QString());
    EXPECT_EQ(portalParentWindow(nullptr), QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        EXPECT_EQ(portalParentWindow(window.windowHandle()), QString());
        GTEST_SKIP() << "the X11 handle needs Qt's X11 platform; this runs on "
                     << QGuiApplication::platformName().toStdString();
    }
    EXPECT_EQ(portalParentWindow(window.windowHandle()),
              QStringLiteral("x11:") + QString::number(window.winId(), 16));
}

} // namespace
