#include "Murlowe/account_screens/AccountView.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/LanguageMenuButton.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HistoryList.h"
#include "Murlowe/screens/HistoryView.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/ToastOverlay.h"
#include "tests/app/InProcessProgram.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// The program's windows used with the keyboard alone: Tab reaches every control and rings the one
// it reaches, Enter presses the focused button or the page's default one, and the history's
// actions come to a card that has the focus as they come to one under the pointer.
namespace {

using namespace InProcessProgram;

constexpr int kMaxStops = 250;

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        closeWindow(kMainWindow);
        app().settings().setEnabled(true);
    }
    void TearDown() override
    {
        closeWindow(kMainWindow);
        app().toasts().dismiss();
        setLanguage(AppLanguage::System);
        useBuiltInMicrophone();
    }

    static void useBuiltInMicrophone()
    {
        app().settings().setInputDeviceUID(QString::fromLatin1(AudioInputDevices::kBuiltInSentinel));
    }

    static void setLanguage(AppLanguage language)
    {
        app().settings().setLanguage(language);
        LocalizationCenter::shared().setLanguage(language);
    }

    // What a screen reader says the widget is.
    static QString spokenName(QWidget& widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // The widgets that tell a screen reader they hold the focus: the focused one, and a box whose
    // input it is.
    static QList<QWidget*> focusedNodes(QWidget& window)
    {
        QList<QWidget*> found{&window};
        found << window.findChildren<QWidget*>();
        found.removeIf([](QWidget* widget) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            return !accessible || !accessible->state().focused;
        });
        return found;
    }

    // The profile editor over the account page.
    static ProfileEditSheet* profileEditor()
    {
        section("account");
        auto* view = shownChild<AccountView>();
        if (!view)
            return nullptr;
        view->openProfileEditor();
        return view->profileEditor();
    }

    static QWidget* ready(QWidget* window)
    {
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
        return window;
    }

    static QString name(const QWidget& widget)
    {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        return QString::fromLatin1(widget.metaObject()->className()) + u' ' + widget.objectName() + u' ' +
               widget.accessibleName() + u' ' + (button ? button->text() : QString());
    }

    // A key as the user presses it: to the widget that has the focus.
    static void press(Qt::Key key)
    {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key);
        settle();
    }

    // Where the ring is, checked against the focused widget: around it, inside its window.
    static void expectRingAroundTheFocus()
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        KeyboardFocus& keyboard = app().keyboardFocus();
        EXPECT_EQ(keyboard.ringTarget(), focused) << focused->metaObject()->className();
        const QRect ring = keyboard.ringGeometry();
        const QRect target(focused->mapTo(focused->window(), QPoint(0, 0)), focused->size());
        EXPECT_TRUE(ring.intersects(target)) << focused->metaObject()->className();
        // Also on a scrolling page, which brings the whole ring into view with the control.
        EXPECT_TRUE(focused->window()->rect().contains(ring))
            << "ring cut at the window's edge around " << focused->metaObject()->className() << ": "
            << ring.x() << "," << ring.y() << " " << ring.width() << "×" << ring.height() << " in "
            << focused->window()->width() << "×" << focused->window()->height();
    }
};

TEST_F(KeyboardTest, GetStartedHasTheFocusShowsItsRingOnTabAndEnterPressesIt)
{
    QWidget* window = ready(firstRun(0));
    auto* start = qobject_cast<MainButton*>(QApplication::focusWidget());
    ASSERT_TRUE(start) << "the welcome page opens with its button focused";
    EXPECT_EQ(app().keyboardFocus().ringTarget(), nullptr) << "no ring before the keyboard is used";

    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), start) << "the page's only control keeps the focus, not "
                                                  << QApplication::focusWidget()->metaObject()->className();
    expectRingAroundTheFocus();

    press(Qt::Key_Return);
    EXPECT_EQ(app().defaults().value(QStringLiteral("onboarding.step")).toInt(), 1);
    Q_UNUSED(window);
}

TEST_F(KeyboardTest, AClickHidesTheRingAndEnterOnContinueFinishesTheFirstRun)
{
    QWidget* window = ready(firstRun(4));
    press(Qt::Key_Tab);
    expectRingAroundTheFocus();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(app().keyboardFocus().ringTarget(), nullptr) << "a click hides the ring";

    KeyboardFocus::focusDefault(*window);
    ASSERT_TRUE(qobject_cast<MainButton*>(QApplication::focusWidget()));
    press(Qt::Key_Enter);
    EXPECT_TRUE(app().defaults().boolValue(QStringLiteral("hasFinishedOnboarding")));
}

// A popup menu takes the arrow keys and marks its own choice: the sign-in step's language menu,
// opened with the mouse and chosen from with the keys, rings nothing and changes the language.
TEST_F(KeyboardTest, APopupMenuChoosesWithTheArrowKeysAndIsRingedByNothing)
{
    QWidget* window = ready(firstRun(1));
    auto* languages = window->findChild<LanguageMenuButton*>();
    ASSERT_TRUE(languages && languages->isVisible());
    bool chosen = false;
    // The menu runs its own loop from the click until a choice ends it.
    QTimer::singleShot(0, window, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down})
            QTest::keyClick(menu, key);
        EXPECT_EQ(app().keyboardFocus().ringTarget(), nullptr);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QTest::mouseClick(languages, Qt::LeftButton);
    settle();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(app().settings().language(), AppLanguage::Ru);
}

TEST_F(KeyboardTest, TabReachesAndRingsEveryControlOfEachScreen)
{
    app().history().clearAll();
    app().history().record(QStringLiteral("Remind me to call the office tomorrow morning."), 3);
    app().history().record(QStringLiteral("Созвон переносится на четверг."), 2);
    app().glossary().addTerm(QStringLiteral("Kubernetes"));
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } screens[] = {
        {"home", [] { return section("home"); }},
        {"home-notice",
         [] {
             QWidget* window = section("home");
             app().toasts().showInfo(QStringLiteral("Kubernetes"), 600);
             // Tabbed to once it has come in: it borrows an opacity effect while it moves.
             EXPECT_TRUE(QTest::qWaitFor(
                 [window] {
                     auto* bubble = window->findChild<ToastBubble*>();
                     return bubble && bubble->isVisible() &&
                            !qobject_cast<QGraphicsOpacityEffect*>(bubble->graphicsEffect());
                 },
                 kWaitMs));
             return window;
         }},
        {"history", [] { return section("history"); }},
        {"glossary", [] { return section("glossary"); }},
        {"account", [] { return section("account"); }},
        {"settings",
         [] {
             useBuiltInMicrophone();
             return section("settings");
         }},
        {"help", [] { return section("help"); }},
        {"profile",
         [] {
             ProfileEditSheet* editor = profileEditor();
             return editor ? editor->window() : nullptr;
         }},
        {"calendar",
         [] {
             ProfileEditSheet* editor = profileEditor();
             if (!editor)
                 return static_cast<QWidget*>(nullptr);
             editor->openCalendar();
             return static_cast<QWidget*>(editor->calendarPopover());
         }},
        // The microphone chosen before is not plugged in: the picker shows no entry of the list.
        {"settings-unplugged",
         [] {
             app().settings().setInputDeviceUID(QStringLiteral("usb-headset-unplugged"));
             return section("settings");
         }},
        {"permissions", [] { return firstRun(3); }},
        {"sign-up",
         [] {
             QWidget* window = signInScreen();
             if (auto* view = shownChild<AuthView>()) {
                 view->selectTab(AuthMode::Register);
                 view->showEmailForm();
             }
             return window;
         }},
    };
    // What the user wrote and names shown as they are in any language: the user's, a language's own,
    // the keys of a hotkey.
    const QSet<QString> data = {QStringLiteral("Remind me to call the office tomorrow morning."),
                                QStringLiteral("Созвон переносится на четверг."),
                                QStringLiteral("Kubernetes"),
                                QStringLiteral("Ada"),
                                QStringLiteral("English"),
                                QStringLiteral("Alt+Super")};
    const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    const QRegularExpression latin(QStringLiteral("\\p{Latin}"));
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        for (const auto& screen : screens) {
            SCOPED_TRACE(std::string(screen.name) + " in " + rawValue(language).toStdString());
            closeWindow(kMainWindow);
            app().toasts().dismiss();
            setLanguage(language);
            QWidget* window = ready(screen.open());
            ASSERT_TRUE(window);
            // Names taken as each is reached: a screen that builds itself anew meanwhile (the account
            // page, once the profile is fetched) deletes what was reached and shows new widgets for the
            // same controls, told apart by what they show.
            QSet<QWidget*> reached;
            QSet<QString> reachedNames;
            QStringList order;
            for (int stop = 0; stop < kMaxStops; ++stop) {
                press(Qt::Key_Tab);
                QWidget* focused = QApplication::focusWidget();
                ASSERT_TRUE(focused);
                expectRingAroundTheFocus();
                if (reached.contains(focused) && reached.size() > 1)
                    break;
                reached.insert(focused);
                reachedNames.insert(name(*focused));
                order << name(*focused);
                // Every node a screen reader lands on is named, in the interface's language; a name
                // of digits alone (a day, a year) reads in any.
                for (QWidget* node : focusedNodes(*focused->window())) {
                    const QString spoken = spokenName(*node);
                    EXPECT_FALSE(spoken.trimmed().isEmpty()) << "nameless: " << name(*node).toStdString();
                    if (language == AppLanguage::Ru && spoken.contains(latin) && !data.contains(spoken) &&
                        !spoken.contains(u'@')) {
                        EXPECT_TRUE(spoken.contains(cyrillic))
                            << "named in English: \"" << spoken.toStdString() << "\" "
                            << name(*node).toStdString();
                    }
                }
            }
            // Every control shown, the actions a focused card offers included, was reached.
            QStringList missed;
            for (QWidget* control : window->findChildren<QWidget*>()) {
                const bool isControl =
                    qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control);
                if (isControl && control->isVisible() && control->isEnabled() &&
                    !reachedNames.contains(name(*control)))
                    missed << name(*control);
            }
            EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString() << "\nreached in order:\n"
                                          << order.join(u'\n').toStdString();
        }
    }
}

// The e-mail button opens the form for typing: the focus goes into its e-mail field, in either
// language (the button is gone, and the next control in line is the language menu).
TEST_F(KeyboardTest, SignInWithEmailPutsTheFocusInTheEmailField)
{
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        closeWindow(kMainWindow);
        setLanguage(language);
        ready(signInScreen());
        auto* view = shownChild<AuthView>();
        ASSERT_TRUE(view);
        QWidget* emailButton = view->providersBlock()->emailButton();
        for (int stop = 0; stop < kMaxStops && QApplication::focusWidget() != emailButton; ++stop)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), emailButton);
        press(Qt::Key_Return);
        ASSERT_TRUE(view->isEmailFormShown());
        EXPECT_EQ(QApplication::focusWidget(), view->providersBlock()->emailField())
            << "focus on " << name(*QApplication::focusWidget()).toStdString();
        expectRingAroundTheFocus();
    }
}

TEST_F(KeyboardTest, AFocusedHistoryCardOffersItsActionsAndEnterEditsInPlace)
{
    app().history().clearAll();
    app().history().record(QStringLiteral("позвони доктор Смиту"), 2);
    ready(section("history"));
    auto* history = shownChild<HistoryView>();
    ASSERT_TRUE(history);
    history->list()->layoutNow();
    EntryCard* card = history->list()->cardFor(app().history().entries()[0].id);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->actionsOffered());

    for (int stop = 0; stop < kMaxStops && QApplication::focusWidget() != card; ++stop)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card);
    EXPECT_TRUE(card->actionsOffered()) << "the keyboard gets what the pointer gets";
    expectRingAroundTheFocus();

    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("history.action.edit"));
    press(Qt::Key_Return);
    EXPECT_TRUE(card->isEditing());
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(QApplication::focusWidget())) << "typing goes into the text";

    // Backwards out of the editor, the card keeps the focus on leaving edit mode.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    settle();
    EXPECT_FALSE(card->isEditing()) << "Cancel pressed with Enter";
    EXPECT_EQ(QApplication::focusWidget(), card);
}

} // namespace
