/*
 * Drives the update window through its model and checks what the user would see and what the
 * buttons do. A test sets a phase or other data on UpdateFlowModel, lets UpdateWindowController
 * present the window, then searches the live widget tree for visible labels, buttons, spinner and
 * progress bar. Expected texts are looked up by localization key, so they follow the current
 * language. The last test draws the phases in both languages and saves pictures instead of
 * comparing contents.
 */
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/update/UpdateFlowModel.h"
#include "Murlowe/update_views/UpdateWindowController.h"
#include "Murlowe/update_views/UpdateWindowView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Phase = UpdateFlowModel::Phase;
using Kind = Phase::Kind;

// The helpers find widgets by type and visibility, so the tests do not depend on how the window is
// nested inside. Each helper presents the window first, so calling one also shows a window that
// was hidden.
class UpdateWindowTest : public ::testing::Test {
protected:
    // The localization center is shared by the whole process, and an earlier test may have left
    // another language set.
    void SetUp() override { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    UpdateWindowView* shownWindow()
    {
        m_controller.present();
        // Widgets handed to deleteLater() remain children of the window until this event is
        // delivered. Without it, a search after a phase change could still find those of the
        // previous phase.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_controller.window();
    }
    QStringList visibleTexts()
    {
        QStringList texts;
        UpdateWindowView* window = shownWindow();
        // isVisibleTo(window) asks whether the label would show whenever the window does, so it
        // does not depend on the window really being on screen. The texts come in child order,
        // which a test below relies on for the last one.
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    QStringList buttons()
    {
        QStringList texts;
        UpdateWindowView* window = shownWindow();
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(window))
                texts << button->text();
        return texts;
    }
    bool spinnerShown()
    {
        UpdateWindowView* window = shownWindow();
        // Kept in a variable because findChildren returns a new list each time; begin() and end()
        // must come from the same one.
        const auto spinners = window->findChildren<QWidget*>();
        return std::any_of(spinners.begin(), spinners.end(), [window](const QWidget* widget) {
            // Recognized by class name, so the spinner's header is not needed here.
            return widget->inherits("UpdateSpinner") && widget->isVisibleTo(window);
        });
    }
    // Returns null when no bar is visible, as when the spinner stands in for an unknown amount.
    QProgressBar* progressBar()
    {
        UpdateWindowView* window = shownWindow();
        for (QProgressBar* bar : window->findChildren<QProgressBar*>())
            if (bar->isVisibleTo(window))
                return bar;
        return nullptr;
    }

    // Declared before the controller, which is built on it and must be destroyed first.
    UpdateFlowModel m_model;
    UpdateWindowController m_controller{m_model};
};

// One row of the table below: a phase and what the window has to show for it. Texts are given as
// localization keys and turned into words when the test runs.
struct PhaseCase {
    const char* name;
    Phase phase;
    const char* statusKey; // a text the content shows
    bool spinner;
    // The complete list in child order; an empty one means the phase offers no buttons.
    QStringList buttonKeys;
    const char* primaryKey; // "" when Return does nothing
};

class UpdateWindowPhaseTest : public UpdateWindowTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(UpdateWindowPhaseTest, ShowsThePhaseWithItsButtons)
{
    const PhaseCase& c = GetParam();
    m_model.setPhase(c.phase);
    // The status text only has to be among the labels, whereas the buttons below must match
    // exactly, in number and order.
    EXPECT_TRUE(visibleTexts().contains(L(QString::fromLatin1(c.statusKey))));
    EXPECT_EQ(spinnerShown(), c.spinner);
    QStringList expected;
    for (const QString& key : c.buttonKeys)
        expected << L(key);
    EXPECT_EQ(buttons(), expected);
    QAbstractButton* primary = shownWindow()->primaryButton();
    // A missing primary button and an empty key both become an empty string, so one comparison
    // covers phases with and without a primary button.
    EXPECT_EQ(primary ? primary->text() : QString(),
              *c.primaryKey ? L(QString::fromLatin1(c.primaryKey)) : QString());
}

// A default phase looks the same as checking. A download of unknown size (-1) shows the spinner,
// while 0.5 does not. Extracting and installing have no buttons, so they cannot be cancelled from
// the window. The names use underscores because test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Phases, UpdateWindowPhaseTest,
    ::testing::Values(
        PhaseCase{"idle", {}, "update.checking", true, {"update.cancel"}, ""},
        PhaseCase{"checking", {Kind::checking, 0, {}}, "update.checking", true, {"update.cancel"}, ""},
        PhaseCase{
            "downloading_unknown", Phase::downloading(-1), "update.downloading", true, {"update.cancel"}, ""},
        PhaseCase{
            "downloading_half", Phase::downloading(0.5), "update.downloading", false, {"update.cancel"}, ""},
        PhaseCase{"extracting", {Kind::extracting, 0, {}}, "update.preparing", true, {}, ""},
        PhaseCase{"ready",
                  {Kind::readyToInstall, 0, {}},
                  "update.ready.title",
                  false,
                  {"update.later", "update.install"},
                  "update.install"},
        PhaseCase{"installing", {Kind::installing, 0, {}}, "update.installing", true, {}, ""},
        PhaseCase{"installed_needs_relaunch",
                  {Kind::installedNeedsRelaunch, 0, {}},
                  "update.installed.title",
                  false,
                  {"update.close", "update.installed.open"},
                  "update.installed.open"},
        PhaseCase{"up_to_date",
                  {Kind::upToDate, 0, {}},
                  "update.up_to_date.window",
                  false,
                  {"update.close"},
                  "update.close"},
        PhaseCase{"failed",
                  Phase::failed(QStringLiteral("Disk full")),
                  "update.error.title",
                  false,
                  {"update.close"},
                  "update.close"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(UpdateWindowTest, ProgressBarShowsTheFractionFromZero)
{
    // Zero is a known fraction, unlike -1, so the bar must already be there and stand at its
    // minimum.
    m_model.setPhase(Phase::downloading(0));
    ASSERT_TRUE(progressBar());
    EXPECT_EQ(progressBar()->value(), progressBar()->minimum());
    m_model.setPhase(Phase::downloading(0.5));
    // The middle is worked out from the bar's own range, so the test holds for any scale: a range
    // of 0 to 100 gives 50.
    EXPECT_EQ(progressBar()->value(), (progressBar()->maximum() + progressBar()->minimum()) / 2);
}

TEST_F(UpdateWindowTest, ReadyBlockShowsNotesAndLocationOnlyWhenThere)
{
    // The model is fresh, with no version, notes or location warning set, so their blocks must be
    // absent.
    m_model.setPhase(Kind::readyToInstall);
    EXPECT_FALSE(visibleTexts().contains(L("update.whatsnew.title")));
    EXPECT_FALSE(visibleTexts().contains(QStringLiteral("Murlowe 0.3")));

    // These arrive after the phase was set and while the window is open; the ready block has to
    // pick them up without another setPhase().
    m_model.setVersion(QStringLiteral("0.3"));
    m_model.setReleaseNotes({QStringLiteral("One"), QStringLiteral("Two")});
    m_model.setRunningOutsideApplications(true);
    const QStringList texts = visibleTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Murlowe 0.3")));
    EXPECT_TRUE(texts.contains(L("update.whatsnew.title")));
    // Each note has a bullet in a label of its own, so two notes give two.
    EXPECT_EQ(texts.count(QStringLiteral("•")), 2);
    // The location warning must be the last label, after the notes.
    EXPECT_EQ(texts.last(), L("update.ready.warn_location"));
}

TEST_F(UpdateWindowTest, FailureTextIsCutToThreeLines)
{
    // 1000 characters, far more than three lines can hold at the window's width.
    m_model.setPhase(Phase::failed(QStringLiteral("word ").repeated(200)));
    UpdateWindowView* window = shownWindow();
    const QLabel* detail = nullptr;
    // Matched by its beginning, since the end of the text may have been cut off.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && label->text().startsWith(QStringLiteral("word")))
            detail = label;
    ASSERT_TRUE(detail);
    EXPECT_LE(detail->height(), detail->fontMetrics().lineSpacing() * 3);
    // The window itself must not grow with the length of the message.
    EXPECT_LT(window->height(), 300);
}

TEST_F(UpdateWindowTest, OneWindowShownAndHiddenInPlace)
{
    // The window is created at the first present(), so dismissing before that must cope with there
    // being none.
    m_controller.dismiss(); // nothing to hide yet
    EXPECT_EQ(m_controller.window(), nullptr);
    m_controller.present();
    UpdateWindowView* window = m_controller.window();
    m_controller.present();
    EXPECT_EQ(m_controller.window(), window);
    EXPECT_EQ(window->width(), UpdateWindowView::kWidth);
    // Moved away from where it first appeared. If present() placed the window anew, the position
    // check at the end would fail.
    window->move(window->pos() + QPoint(30, 20));
    const QPoint moved = window->pos();
    m_controller.dismiss();
    EXPECT_FALSE(window->isVisible());
    m_controller.present();
    // The same object comes back, so pointers to the window stay good across dismiss() and
    // present().
    EXPECT_EQ(m_controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
}

TEST_F(UpdateWindowTest, ButtonsRunTheActionsOfTheMoment)
{
    m_model.setPhase(Kind::readyToInstall);
    // This pointer is kept for the whole test: the actions are assigned later and the button is
    // not fetched again, so it has to look them up in the model when clicked.
    QAbstractButton* install = shownWindow()->primaryButton();
    install->click(); // no action yet: nothing happens, the window stays
    EXPECT_TRUE(m_controller.window()->isVisible());

    QStringList ran;
    m_model.installAction = [&] { ran << QStringLiteral("first"); };
    // Replaces the action set just before. A button that had taken a copy of the earlier one would
    // record "first".
    m_model.installAction = [&] { ran << QStringLiteral("install"); };
    m_model.cancelAction = [&] { ran << QStringLiteral("cancel"); };
    install->click();
    // The exact list also shows that the action ran once and that cancel was not touched.
    EXPECT_EQ(ran, QStringList{QStringLiteral("install")});
    EXPECT_TRUE(m_controller.window()->isVisible()); // buttons never hide the window themselves
}

// The close button only hides the window: a check, a download or an offer to install goes on and
// is there again at the next present(). A finished flow (nothing new, or a failure) is
// acknowledged as its Close button would, so the next check is not held up by it.
TEST_F(UpdateWindowTest, ClosingHidesTheWindowAndAnswersOnlyAFinishedFlow)
{
    // The flag tells whether closing should run the cancel action. It is true for the two finished
    // phases, up to date and failed, and false for the six others, the offer to install included.
    const QList<std::pair<Phase, bool>> cases = {
        {Phase{Kind::checking, 0, {}}, false},   {Phase::downloading(0.4), false},
        {Phase{Kind::extracting, 0, {}}, false}, {Phase{Kind::readyToInstall, 0, {}}, false},
        {Phase{Kind::installing, 0, {}}, false}, {Phase{Kind::installedNeedsRelaunch, 0, {}}, false},
        {Phase{Kind::upToDate, 0, {}}, true},    {Phase::failed(QStringLiteral("no network")), true},
    };
    for (const auto& [phase, answers] : cases) {
        // Names the phase in a failure message, as all rounds share the same checks.
        SCOPED_TRACE(int(phase.kind));
        int cancelled = 0;
        // Set again in each round because it refers to that round's own counter.
        m_model.cancelAction = [&] { ++cancelled; };
        m_model.setPhase(phase);
        shownWindow();
        // Goes through the widget's close event, as the title bar button does, and not through the
        // controller's dismiss().
        m_controller.window()->close();
        EXPECT_FALSE(m_controller.window()->isVisible());
        EXPECT_EQ(cancelled, answers ? 1 : 0);
        // Closing must not alter the phase itself; moving on is left to whoever supplied the
        // cancel action.
        EXPECT_EQ(m_model.phase(), phase);
        m_controller.present();
        EXPECT_TRUE(m_controller.window()->isVisible());
        // Leaves the window hidden, so the next round begins from the same state.
        m_controller.dismiss();
    }
}

TEST_F(UpdateWindowTest, WindowFollowsTheInterfaceLanguage)
{
    m_model.setPhase(Kind::checking);
    UpdateWindowView* window = shownWindow();
    EXPECT_EQ(window->windowTitle(), L("update.window.title"));
    LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    const QString title = L("update.window.title");
    // Checked on the window already open, with no present() since the switch, so the title has to
    // follow the language change by itself.
    EXPECT_EQ(window->windowTitle(), title);
    const QStringList texts = visibleTexts();
    // The title is expected as a label inside the window too, not just in its frame.
    EXPECT_TRUE(texts.contains(title)) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(L("update.checking"))) << texts.join('|').toStdString();
    EXPECT_TRUE(buttons().contains(L("update.cancel"))) << buttons().join('|').toStdString();
    // Switching back checks the other direction and also restores the shared setting for later
    // tests.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
    EXPECT_TRUE(visibleTexts().contains(L("update.checking")));
}

// Every phase in both languages, saved for review.
TEST(UpdateWindowScreenshotTest, EveryPhaseInBothLanguages)
{
    // The variable, when set, chooses the folder; otherwise the pictures go under the build
    // directory.
    const QString folder =
        qEnvironmentVariable("MURLOWE_SHOTS_DIR", QStringLiteral(MURLOWE_BINARY_DIR "/screenshots/update"));
    ASSERT_TRUE(QDir().mkpath(folder));
    using Scene = std::pair<QString, std::function<void(UpdateFlowModel&)>>;
    // The order matters, because the scenes of one language share a model and each changes just
    // what it needs. The version set in "downloading" is still there in "ready", and "ready-plain"
    // sets no phase since it continues from "ready".
    const QList<Scene> scenes = {
        {QStringLiteral("checking"), [](UpdateFlowModel& m) { m.setPhase(Kind::checking); }},
        {QStringLiteral("downloading-unknown"),
         [](UpdateFlowModel& m) { m.setPhase(Phase::downloading(-1)); }},
        {QStringLiteral("downloading"),
         [](UpdateFlowModel& m) {
             m.setVersion(QStringLiteral("0.3"));
             m.setPhase(Phase::downloading(0.42));
         }},
        {QStringLiteral("extracting"), [](UpdateFlowModel& m) { m.setPhase(Kind::extracting); }},
        {QStringLiteral("ready"),
         [](UpdateFlowModel& m) {
             // The middle note is long on purpose, so that the picture shows how a note wraps
             // beside its bullet.
             m.setReleaseNotes(
                 {QStringLiteral("Starts faster on older machines"),
                  QStringLiteral("The global shortcut works again after the computer wakes from "
                                 "sleep, even when another app grabbed it meanwhile"),
                  QStringLiteral("Small interface fixes")});
             m.setRunningOutsideApplications(true);
             m.setPhase(Kind::readyToInstall);
         }},
        {QStringLiteral("ready-plain"),
         [](UpdateFlowModel& m) {
             m.setReleaseNotes({});
             m.setRunningOutsideApplications(false);
         }},
        {QStringLiteral("installing"), [](UpdateFlowModel& m) { m.setPhase(Kind::installing); }},
        {QStringLiteral("installed-needs-relaunch"),
         [](UpdateFlowModel& m) { m.setPhase(Kind::installedNeedsRelaunch); }},
        {QStringLiteral("up-to-date"),
         [](UpdateFlowModel& m) {
             // Clears the version left over from the earlier scenes.
             m.setVersion(std::nullopt);
             m.setPhase(Kind::upToDate);
         }},
        {QStringLiteral("failed"),
         [](UpdateFlowModel& m) {
             // Three messages joined to give a long failure text. They are looked up when the
             // scene is applied, so they come in the language of that round.
             m.setPhase(Phase::failed(L("update.error.signature") + u' ' + L("update.error.size") + u' ' +
                                      L("update.error.download")));
         }},
    };
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        const QString code = language == AppLanguage::Ru ? QStringLiteral("ru") : QStringLiteral("en");
        // New for each language, so the second round does not start with the failed phase and the
        // data left by the first.
        UpdateFlowModel model;
        UpdateWindowController controller(model);
        for (const auto& [name, apply] : scenes) {
            apply(model);
            controller.present();
            // Removes widgets still waiting for deletion, so that none from the previous scene
            // gets into the picture.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QString path = folder + QStringLiteral("/update-%1-%2.png").arg(name, code);
            // Only the saving is checked. A file is named after scene and language, such as
            // "update-ready-plain-ru.png", and a later run overwrites it.
            EXPECT_TRUE(controller.window()->grab().save(path)) << path.toStdString();
        }
    }
}

} // namespace
