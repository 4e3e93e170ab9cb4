/*
 * Renders the home, history and help screens in chosen states and saves each as a PNG. A test
 * makes a ScreensWorld, puts it into the state to show, builds the view from the world's services
 * and passes it to save(), which shows the widget, stills its animation and grabs it. The order
 * matters: entries, profile and permissions are set before the view is built. Each test runs once
 * per language, and the whole suite is skipped when no folder is given.
 */
#include "Murlowe/screens/BigPowerButton.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HistoryList.h"
#include "ScreensWorld.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

// Pictures of the three screens in both languages, for a person to look at. Written only when
// MURLOWE_SHOTS_DIR names a folder.
namespace {

using P = PermissionState;

class ScreensShots : public testing::TestWithParam<AppLanguage> {
protected:
    void SetUp() override
    {
        m_folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
        // A skip in SetUp() keeps the test body from running, so the bodies can rely on m_folder
        // being set.
        if (m_folder.isEmpty())
            GTEST_SKIP() << "MURLOWE_SHOTS_DIR is not set";
        QDir().mkpath(m_folder);
    }
    // LocalizationCenter is one object for the whole process, so Russian would otherwise stay on
    // for tests that run later.
    void TearDown() override { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    // Shows the widget, lets pending events settle and writes the picture. A failed write is
    // reported without ending the test, so the remaining pictures are still made.
    void save(QWidget& widget, const QString& name)
    {
        LocalizationCenter::shared().setLanguage(GetParam());
        widget.show();
        QCoreApplication::processEvents();
        // A pulsing button would look different in each run; freezing it at the same point makes
        // pictures comparable. Widgets without such a button simply give an empty list.
        for (BigPowerButton* button : widget.findChildren<BigPowerButton*>())
            button->freezePulse(0.5);
        QCoreApplication::processEvents();
        const QString code = GetParam() == AppLanguage::Ru ? QStringLiteral("ru") : QStringLiteral("en");
        // For example, "home_5_entries" in Russian becomes home_5_entries_ru.png inside the
        // folder.
        const QString path =
            m_folder + QLatin1Char('/') + name + QLatin1Char('_') + code + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    static void addSamples(ScreensWorld& world, int count)
    {
        const QStringList texts{
            QStringLiteral("Добрый день! Отправляю отчёт за неделю, посмотрите, пожалуйста, до пятницы."),
            QStringLiteral("Remind me to call the office about the new contract tomorrow morning."),
            QStringLiteral("Созвон с командой переносится на четверг, в 15:00 по Москве."),
            QStringLiteral("The build passes now; the flaky test was waiting on a timer that never fired."),
            QStringLiteral("Купить молоко, хлеб и кофе."),
        };
        // Ages in seconds, from 40 seconds to about 15 days, so the list spans several dates. From
        // the eighth entry on the ages repeat with an extra i * 200000: entry 7 is 40 + 1,400,000
        // seconds old, older than entry 6 at 1,300,000, which keeps the order for the 12 entries
        // used below. The integer division i / 7 makes the extra part zero for the first seven.
        const double ages[] = {40, 700, 5400, 90000, 400000, 800000, 1300000};
        // Oldest first, so the store holds them newest first as dictation would.
        for (int i = count - 1; i >= 0; --i)
            world.addEntry(texts[i % texts.size()], ages[i % 7] + i * 200000.0 * (i / 7), 35 + 10 * i);
    }

    QString m_folder;
};

TEST_P(ScreensShots, Home)
{
    for (int count : {0, 1, 5}) {
        // A new world for each picture has its own temporary folder, so entries from the previous
        // count do not add up.
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, count);
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_%1_entries").arg(count));
    }
    {
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, 2);
        // The first reading is the microphone's; the other two stay granted so that only it calls
        // for a banner.
        world.permissions.current = {P::denied, P::granted, P::granted};
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_banner_permissions"));
    }
    // The microphone by what keeps it: no button where nothing here can help.
    for (const auto& [name, reading] :
         {std::pair{"no_sound_server", PermissionReading{P::denied, PermissionIssue::noSoundServer}},
          std::pair{"no_input", PermissionReading{P::undetermined, PermissionIssue::noInputDevice}}}) {
        ScreensWorld world;
        world.useLanguage(GetParam());
        world.permissions.current = PermissionReadings::of(reading, {P::granted}, {P::granted});
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_banner_%1").arg(QLatin1String(name)));
    }
    {
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, 2);
        // This has to come before homeServices(), which creates the session, and the session loads
        // the saved profile.
        world.saveUser(QStringLiteral("anna.petrova@example.test"), false);
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_banner_email"));
    }
    {
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, 2);
        // Any value set here means the model is missing, even the word "none"; it is the unset
        // optional that says the engine can record.
        world.missingSpeechModel = QStringLiteral("none");
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_banner_model_missing"));
    }
    {
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, 2);
        world.permissions.inputNeeded = true;
        world.permissions.current = {P::granted, P::granted, P::denied};
        // A long address shows how the banner copes with text that does not fit on a short line.
        world.saveUser(QStringLiteral("anna.petrova.with.a.very.long.address@mail.subdomain.example.test"),
                       false);
        // This setting is kept in a file shared by the whole run; the next ScreensWorld
        // constructor turns it on again.
        world.settings.setEnabled(false);
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QStringLiteral("home_banners_both_off"));
    }
    // The hint where the desktop owns the keys: its bound trigger, none bound yet, its key bindings.
    const struct {
        HotkeySource::Mechanism mechanism;
        const char* bound;
        const char* name;
    } ways[] = {{HotkeySource::Mechanism::desktopShortcuts, "Ctrl+Alt+Shift+D", "home_hint_desktop_bound"},
                {HotkeySource::Mechanism::desktopShortcuts, "", "home_hint_desktop_unbound"},
                {HotkeySource::Mechanism::commandLine, "", "home_hint_command_line"}};
    for (const auto& way : ways) {
        ScreensWorld world;
        world.useLanguage(GetParam());
        addSamples(world, 2);
        world.hotkeys.setMechanism(way.mechanism);
        // The trigger is bound only when the row names one, so the same mechanism gives both the
        // bound and the unbound picture.
        if (*way.bound)
            world.hotkeys.bind(HotkeySource::Shortcut::pushToTalk, QString::fromLatin1(way.bound));
        HomeView home(world.homeServices());
        home.resize(720, 820);
        save(home, QString::fromLatin1(way.name));
    }
}

TEST_P(ScreensShots, History)
{
    ScreensWorld world;
    world.useLanguage(GetParam());
    addSamples(world, 12);
    HistoryView history(world.historyServices());
    history.resize(720, 760);
    save(history, QStringLiteral("history_all"));
    // Both queries differ in letter case from the sample texts ("Созвон", "office"), so the
    // picture has matches only if the search ignores case.
    history.setQuery(GetParam() == AppLanguage::Ru ? QStringLiteral("созвон") : QStringLiteral("OFFICE"));
    save(history, QStringLiteral("history_search"));
    history.setQuery(QString());
    // The cleared query brings the other entries back, and the layout is forced now so that
    // cardFor() has cards to find.
    history.list()->layoutNow();
    EntryCard* first = history.list()->cardFor(world.store.entries()[1].id);
    ASSERT_TRUE(first);
    first->beginEdit();
    first->setDraft(first->draft() + QStringLiteral(" (edited)"));
    // Another card than the one being edited gets the hover, so one picture shows both states.
    // There is no real pointer here, so the enter event is made by hand.
    EntryCard* hovered = history.list()->cardFor(world.store.entries()[0].id);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    save(history, QStringLiteral("history_editing"));
    history.setQuery(QStringLiteral("zzz"));
    save(history, QStringLiteral("history_no_match"));
}

TEST_P(ScreensShots, Help)
{
    ScreensWorld world;
    world.useLanguage(GetParam());
    HelpView help(world.helpServices(true));
    help.resize(720, 1500);
    help.toggleFAQ(QStringLiteral("hotkey"));
    save(help, QStringLiteral("help_faq_open"));

    // The sheet belongs to the help view and exists after this call; it is checked because save()
    // dereferences it.
    help.showReportSheet();
    ASSERT_TRUE(help.reportSheet());
    save(*help.reportSheet(), QStringLiteral("report_empty"));
    // The same sheet is filled and grabbed again, so the two pictures differ by the text and by
    // what depends on it.
    help.reportSheet()->setText(
        GetParam() == AppLanguage::Ru
            ? QStringLiteral("После обновления текст в браузере вставляется дважды.")
            : QStringLiteral("Since the update the text is pasted twice in the browser."));
    save(*help.reportSheet(), QStringLiteral("report_filled"));
}

// The parameter's position becomes the last part of the test name: Languages/ScreensShots.Home/0
// is English and /1 is Russian.
INSTANTIATE_TEST_SUITE_P(Languages, ScreensShots, testing::Values(AppLanguage::En, AppLanguage::Ru));

} // namespace
