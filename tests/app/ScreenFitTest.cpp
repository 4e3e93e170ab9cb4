#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account_screens/AccountView.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary_views/GlossaryEditorView.h"
#include "Murlowe/glossary_views/TermDetailSheet.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/screens/BigPowerButton.h"
#include "Murlowe/screens/EmailConfirmationBanner.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HelpView.h"
#include "Murlowe/screens/HistoryList.h"
#include "Murlowe/screens/HistoryView.h"
#include "Murlowe/settings/ModeCard.h"
#include "Murlowe/settings/SettingsContentView.h"
#include "Murlowe/shell_views/MainContainerView.h"
#include "Murlowe/shell_views/RootView.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/ToastOverlay.h"
#include "tests/app/InProcessProgram.h"
#include "tests/support/LayoutFaults.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Every screen of the program as its composition root builds it, in both interface languages and in
// the desktop's (a new user's), at the scale the desktop sets (QT_SCALE_FACTOR; ctest also runs it
// at 2): nothing wider than its column, no text cut, no two widgets of one layout on top of each
// other, no control over a text, and the window inside the screen. With MURLOWE_SHOTS_DIR set, each screen is
// also saved there as a picture.
namespace {

using namespace InProcessProgram;

QWidget* signUpForm(QWidget* window)
{
    AuthView* view = shownChild<AuthView>();
    EXPECT_TRUE(view);
    if (view) {
        view->selectTab(AuthMode::Register);
        view->showEmailForm();
    }
    return window;
}

void fillHistory()
{
    DictationStore& store = app().history();
    store.clearAll();
    store.record(QStringLiteral("Remind me to call the office about the new contract tomorrow morning."), 4);
    store.record(QStringLiteral("Созвон с командой переносится на четверг, в 15:00 по Москве."), 5);
    store.record(QStringLiteral("позвони доктор Смиту"), 2);
}

EntryCard* card(const QString& text)
{
    HistoryView* history = shownChild<HistoryView>();
    if (!history)
        return nullptr;
    history->list()->layoutNow();
    for (const HistoryEntry& entry : history->list()->entries())
        if (entry.text == text)
            return history->list()->cardFor(entry.id);
    return nullptr;
}

// Whether a screen's page may scroll in a window of full height: the sections' pages do; the first
// run's pages and the sign-in screen fit whole.
enum class Page { scrolls, whole };

// Presses Tab, as the user does, until a widget of type T has the focus: the ring shows around it.
template <typename T> void tabTo()
{
    QWidget* window = app().windows().window(kMainWindow);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    for (int stop = 0; stop < 100 && !qobject_cast<T*>(QApplication::focusWidget()); ++stop)
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    EXPECT_TRUE(qobject_cast<T*>(QApplication::focusWidget()));
}

struct Screen {
    const char* name;
    std::function<QWidget*()> open;
    Page page = Page::scrolls;
    // What else the screen must show, checked once it is drawn.
    std::function<void(QWidget& window)> alsoCheck = {};
};

QRect inWindow(const QWidget& widget)
{
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

// The notice of what an edit taught leaves the history's title row (its count and clear-all) clear.
void noticeLeavesTheHeaderClear(QWidget& window)
{
    auto* bubble = window.findChild<ToastBubble*>();
    HistoryView* history = shownChild<HistoryView>();
    ASSERT_TRUE(bubble && bubble->isVisible()) << "no notice of what was learned";
    ASSERT_TRUE(history);
    const QWidget* titleRow = history->clearAllButton()->parentWidget();
    EXPECT_FALSE(inWindow(*bubble).intersects(inWindow(*titleRow)));
}

// Whether a screen may have scrolled its page to bring its main action into sight.
enum class Scrolled { never, toTheButton };

// The screen's main action is in sight as the screen opens: whole inside the window and inside
// every scroll area's view it lies in.
void mainButtonInSight(QWidget& window, const QWidget* button, Scrolled scrolled)
{
    ASSERT_TRUE(button && button->isVisible()) << "no main button";
    const QRect place = inWindow(*button);
    EXPECT_TRUE(window.rect().contains(place))
        << "below the window's edge: " << place.bottom() << " of " << window.height();
    for (const QWidget* at = button->parentWidget(); at && at != &window; at = at->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(at->parentWidget());
        if (!area || area->viewport() != at)
            continue;
        if (scrolled == Scrolled::never) {
            EXPECT_EQ(area->verticalScrollBar()->value(), 0);
        }
        EXPECT_TRUE(inWindow(*at).contains(place))
            << "out of sight until scrolled: " << place.bottom() << " below " << inWindow(*at).bottom();
    }
}

// The first page a new user sees shows its button without any scrolling.
void welcomeButtonInSight(QWidget& window)
{
    mainButtonInSight(window, window.findChild<MainButton*>(), Scrolled::never);
}

// The sign-up form opens with its button in sight, scrolled to it where the window is short.
void signUpButtonInSight(QWidget& window)
{
    AuthView* view = shownChild<AuthView>();
    ASSERT_TRUE(view);
    mainButtonInSight(window, view->providersBlock()->primaryButton(), Scrolled::toTheButton);
}

const Screen kScreens[] = {
    {"first-run-welcome", [] { return firstRun(0); }, Page::whole, welcomeButtonInSight},
    {"first-run-sign-in", [] { return firstRun(1); }, Page::whole},
    {"first-run-sign-up", [] { return signUpForm(firstRun(1)); }, Page::whole, signUpButtonInSight},
    {"first-run-model", [] { return firstRun(2, true); }, Page::whole},
    {"first-run-permissions", [] { return firstRun(3); }, Page::whole},
    {"first-run-hotkey", [] { return firstRun(4); }, Page::whole},
    {"sign-in", [] { return signInScreen(); }, Page::whole},
    {"sign-up", [] { return signUpForm(signInScreen()); }, Page::whole, signUpButtonInSight},
    {"password-reset",
     [] {
         QWidget* window = signInScreen();
         if (AuthView* view = shownChild<AuthView>())
             view->openResetForm();
         return window;
     },
     Page::whole},
    {"password-reset-no-service",
     [] {
         QWidget* window = signInScreen();
         if (AuthView* view = shownChild<AuthView>()) {
             view->openResetForm();
             view->setEmail(QStringLiteral("ann@example.test"));
             view->requestPasswordReset();
         }
         EXPECT_TRUE(QTest::qWaitFor([] { return app().toasts().current().has_value(); }, kWaitMs));
         return window;
     },
     Page::whole,
     [](QWidget&) {
         ASSERT_TRUE(app().toasts().current());
         EXPECT_EQ(app().toasts().current()->message, L(QStringLiteral("auth.reset.no_service")));
     }},
    {"home-unconfirmed-downloading",
     [] {
         QWidget* window = section("home");
         app().session().markEmailUnconfirmed();
         app().postProcState().set(PostProcModelState::Phase::downloading(0.13));
         return window;
     },
     Page::scrolls,
     [](QWidget& window) {
         auto* banner = window.findChild<EmailConfirmationBanner*>();
         EXPECT_TRUE(banner && banner->isVisible()) << "no banner of the unconfirmed address";
     }},
    {"home-off",
     [] {
         QWidget* window = section("home");
         app().settings().setEnabled(false);
         app().postProcState().set(PostProcModelState::Phase::preparing());
         return window;
     }},
    {"history-editing",
     [] {
         fillHistory();
         QWidget* window = section("history");
         EntryCard* focused = card(app().history().entries()[0].text);
         EntryCard* edited = card(app().history().entries()[1].text);
         if (focused && edited) {
             edited->beginEdit();
             focused->setFocus(Qt::TabFocusReason);
         }
         return window;
     }},
    {"history-learned",
     [] {
         fillHistory();
         QWidget* window = section("history");
         if (EntryCard* edited = card(QStringLiteral("позвони доктор Смиту"))) {
             edited->beginEdit();
             edited->setDraft(QStringLiteral("позвони doctor Смиту"));
             edited->saveEdit();
         }
         return window;
     },
     Page::scrolls, noticeLeavesTheHeaderClear},
    {"glossary",
     [] {
         app().glossary().addTerm(QStringLiteral("Kubernetes"));
         app().glossary().addVariant(QStringLiteral("PostgreSQL"), QStringLiteral("постгрес"));
         return section("glossary");
     }},
    {"glossary-term",
     [] {
         app().glossary().addVariant(QStringLiteral("PostgreSQL"), QStringLiteral("постгрес"));
         QWidget* window = section("glossary");
         GlossaryEditorView* view = shownChild<GlossaryEditorView>();
         if (!view)
             return window;
         for (const GlossaryEntry& entry : app().glossary().entries())
             if (entry.term == QStringLiteral("PostgreSQL"))
                 view->select(entry);
         // A sheet of its own window is looked at as that window.
         return view->sheet() ? view->sheet()->window() : window;
     }},
    {"account", [] { return section("account"); }},
    {"account-profile",
     [] {
         QWidget* window = section("account");
         AccountView* view = shownChild<AccountView>();
         if (!view)
             return window;
         view->openProfileEditor();
         return view->profileEditor() ? view->profileEditor()->window() : window;
     }},
    {"settings-smart",
     [] {
         app().settings().setMode(RecordingMode::Smart);
         return section("settings");
     }},
    {"settings-classic",
     [] {
         app().settings().setMode(RecordingMode::Classic);
         return section("settings");
     }},
    {"settings-keyboard",
     [] {
         QWidget* window = section("settings");
         tabTo<ModeCard>();
         return window;
     }},
    {"history-keyboard",
     [] {
         fillHistory();
         QWidget* window = section("history");
         tabTo<EntryCard>();
         QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
         return window;
     }},
    {"help",
     [] {
         QWidget* window = section("help");
         if (HelpView* help = shownChild<HelpView>())
             help->toggleFAQ(QStringLiteral("hotkey"));
         return window;
     }},
    {"help-report",
     [] {
         QWidget* window = section("help");
         HelpView* help = shownChild<HelpView>();
         if (!help)
             return window;
         help->showReportSheet();
         return help->reportSheet() ? help->reportSheet()->window() : window;
     }},
    {"menubar-preview",
     [] {
         signIn();
         app().windows().open(QStringLiteral("menubar-preview"));
         return app().windows().window(QStringLiteral("menubar-preview"));
     },
     Page::whole},
};

struct Case {
    const Screen* screen;
    AppLanguage language;
};

class ScreenFit : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        closeWindow(kMainWindow);
        app().settings().setEnabled(true);
        app().settings().setLanguage(GetParam().language);
        LocalizationCenter::shared().setLanguage(GetParam().language);
        app().postProcState().set(PostProcModelState::Phase::idle());
        app().toasts().dismiss();
    }

    void TearDown() override
    {
        closeWindow(QStringLiteral("menubar-preview"));
        closeWindow(kMainWindow);
    }

    // Waits out the page arriving in the first run and a notice moving in, then draws once more.
    static void waitForStillness(QWidget& window)
    {
        settle();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QWidget* widget : window.findChildren<QWidget*>())
                    if (qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
                        return false;
                return true;
            },
            kWaitMs));
        for (BigPowerButton* button : window.findChildren<BigPowerButton*>())
            button->freezePulse(0.5);
        settle();
    }

    void shoot(QWidget& window)
    {
        const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString code = rawValue(GetParam().language);
        const QString path =
            QDir(folder).filePath(QString::fromLatin1(GetParam().screen->name) + u'-' + code +
                                  qEnvironmentVariable("MURLOWE_SHOTS_SUFFIX") + QStringLiteral(".png"));
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
};

TEST_P(ScreenFit, NothingIsCutWiderThanItsColumnOrOnTopOfAnother)
{
    QWidget* window = GetParam().screen->open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    waitForStillness(*window);

    const QStringList faults = LayoutFaults::of(*window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    // However large the scale, the whole window stays on the screen.
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "window " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "×" << window->frameGeometry().height() << " on "
        << available.width() << "×" << available.height();
    if (GetParam().screen->alsoCheck)
        GetParam().screen->alsoCheck(*window);
    // A page that fits whole in a window of full height shows no scroll bar there.
    if (GetParam().screen->page == Page::whole && window->height() >= RootView::kHeight) {
        for (const QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
            EXPECT_TRUE(!area->isVisible() || area->verticalScrollBar()->maximum() == 0)
                << "scrolls by " << area->verticalScrollBar()->maximum();
    }
    // A page of the first run has the frame's width to itself, a scroll bar beside it, never over it;
    // the frame's colour runs on behind the page, where nothing is drawn (the page's top corner).
    if (OnboardingFlow* flow = shownChild<OnboardingFlow>(); flow && flow->isVisible()) {
        EXPECT_EQ(flow->currentView()->parentWidget()->width(), OnboardingWidgets::kPageWidth);
        const QImage picture = window->grab().toImage();
        const QPoint corner = flow->currentView()->parentWidget()->mapTo(window, QPoint(2, 2));
        EXPECT_EQ(picture.pixelColor(corner * picture.devicePixelRatio()).name(),
                  Theme::windowBackground().name());
    }
    if (MainContainerView* container = shownChild<MainContainerView>(); container && container->isVisible()) {
        EXPECT_EQ(container->currentScreen()->width(), MainContainerView::kContentWidth);
    }
    shoot(*window);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Screen& screen : kScreens)
        for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru, AppLanguage::System})
            cases.push_back({&screen, language});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ScreensAndLanguages, ScreenFit, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& param) {
                             std::string name = param.param.screen->name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + '_' + rawValue(param.param.language).toStdString();
                         });

} // namespace
