/*
 * Walks a started program through a user's tasks, from sign-up to sign-out, by finding widgets
 * under their shown texts and acting on them. Call start() first: it makes m_ui, which the steps
 * dereference, and binds it to the process just launched. Most steps pair an action with a wait
 * for the screen, widget or log line that proves it took effect, so the next step finds its
 * widgets. A failed ASSERT leaves only the method it stands in; a test that must not go on after
 * it has to check for a fatal failure itself.
 */
#include "tests/support/ProgramUser.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

ProgramTexts::ProgramTexts(const QStringList& preferredLanguages)
    : m_center(QStringLiteral(":/l10n"), preferredLanguages)
{
}

QString ProgramTexts::operator()(const char* key) const
{
    return m_center.text(QString::fromLatin1(key));
}

// Both arguments are kept as references, so the program and the texts must outlive this object; a
// temporary ProgramTexts would leave m_text dangling.
ProgramUser::ProgramUser(RunningProgram& program, const ProgramTexts& text) : m_program(program), m_text(text)
{
}

QString ProgramUser::missing() const
{
    // The list is built before the loop starts, so all four checks run even when the display is
    // missing. The first reason that is not empty is returned. No program runs yet, hence 0 in
    // place of a process id.
    for (const QString& why : {TestEnvironment::missingDisplay(), m_keyboard.missing(),
                               VirtualMicrophone::missing(), AccessibleProgram(0).missing()}) {
        if (!why.isEmpty())
            return why;
    }
    return {};
}

bool ProgramUser::start(const QStringList& arguments)
{
    // The old reader belongs to the process of an earlier launch. If this launch fails, m_ui stays
    // null, so ui() and the steps must not be used after a false result.
    m_ui.reset();
    // A process gets its environment at launch, so this has to come before start(). The value then
    // stays for later launches too.
    m_program.setEnvironmentValue(QString::fromLatin1(AccessibleProgram::kAlwaysOnVariable),
                                  QStringLiteral("1"));
    // The two waits below may take up to 20 seconds each. They search all lines of this launch, so
    // a line that came before its wait began still counts.
    m_program.start(arguments);
    // Past the window a launch may open by itself, which would take the keyboard from the user's.
    if (!m_program.waitForLine(QStringLiteral("Murlowe: started"), kStepMs) ||
        !m_program.waitForLine(QStringLiteral("Murlowe: window at launch: "), kStepMs))
        return false;
    // The process id is new with each launch, so the reader is made again here and not kept across
    // a restart.
    m_ui = std::make_unique<AccessibleProgram>(m_program.process().processId());
    return true;
}

std::string ProgramUser::log() const
{
    // Holds the lines of earlier launches too, so after a restart() the message shows both runs.
    return m_program.lines().join('\n').toStdString();
}

void ProgramUser::shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Blocks until the picture is taken, so the screen is caught before the caller's next step.
    // The result is ignored: a machine without the import tool gets no pictures, but the test does
    // not fail for it.
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(folder).filePath(name + QStringLiteral(".png"))});
}

void ProgramUser::signUpByEmail(const QString& email, const QString& password, const QString& shotPrefix)
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.waitForName(m_text("onboarding.welcome.title"), kStepMs));
    shot(shotPrefix + QStringLiteral("-1-welcome"));
    ASSERT_TRUE(ui.press(m_text("onboarding.welcome.cta"), kStepMs));
    ASSERT_TRUE(ui.press(m_text("auth.tab.register"), kStepMs));
    ASSERT_TRUE(ui.press(m_text("auth.provider.email.register"), kStepMs));
    // The e-mail field, then the password field.
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, email, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 1, password, kStepMs)) << ui.describe().toStdString();
    shot(shotPrefix + QStringLiteral("-2-sign-up"));
    ASSERT_TRUE(ui.press(m_text("auth.action.register"), kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.waitForName(m_text("bootstrap.title"), kStepMs)) << log();
}

void ProgramUser::finishFlow(const QString& shotPrefix)
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.waitForName(m_text("perm.title"), kStepMs)) << log();
    shot(shotPrefix + QStringLiteral("-4-permissions"));
    // Under tools/test-env the sound server, XTEST and XInput2 are all there.
    ASSERT_TRUE(ui.press(m_text("common.continue"), kStepMs)) << "a permission is missing";
    ASSERT_TRUE(ui.waitForName(m_text("onboarding.hotkey.title"), kStepMs));
    shot(shotPrefix + QStringLiteral("-5-hotkey"));
    ASSERT_TRUE(ui.press(m_text("common.continue"), kStepMs));
    // The signed-in state is logged apart from the start of the hotkeys, so both lines are awaited
    // before a caller may press keys.
    ASSERT_TRUE(m_program.waitForLine(
        QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStepMs))
        << log();
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << log();
}

bool ProgramUser::speakWhileRecording(const QByteArray& speech, const std::function<void()>& begin,
                                      const std::function<void()>& end,
                                      const std::function<void()>& whileRecording)
{
    // Lives for the whole method, so the microphone is there before begin() starts the recording
    // and until after end() has stopped it.
    VirtualMicrophone microphone;
    // The overlay log grows over the whole life of the private home, so an earlier recording would
    // satisfy a plain search. With two recordings already logged, the wait below ends at the
    // third.
    const qsizetype shownBefore = m_program.overlayLog().count(QStringLiteral("show recording"));
    begin();
    const bool recording = QTest::qWaitFor(
        [&] { return m_program.overlayLog().count(QStringLiteral("show recording")) > shownBefore; },
        kStepMs);
    // Without a recording neither the callback nor the speech is played, but the method goes on to
    // end().
    if (recording) {
        // Calling an empty std::function throws, and the callback is optional.
        if (whileRecording)
            whileRecording();
        microphone.speak(speech);
        // EXPECT, not ASSERT: the method has to reach end() even if the playback never finishes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
    }
    // Runs even when no recording showed, since begin() may have left keys held down that only
    // end() lets go. The failure is added afterwards for the same reason.
    end();
    EXPECT_TRUE(recording) << m_program.overlayLog().toStdString() << log();
    return recording;
}

void ProgramUser::openSection(const char* section)
{
    // The section is the last part of a text key: "home" gives "sidebar.home", whose text is the
    // row's name.
    const QByteArray key = QByteArray("sidebar.") + section;
    ASSERT_TRUE(m_ui->press(m_text(key.constData()), kStepMs)) << m_ui->describe().toStdString();
}

bool ProgramUser::restart(const QStringList& arguments)
{
    // A program that did not quit in time is not started a second time. After a successful restart
    // m_ui is a new object, so references taken from ui() before it are no longer valid.
    return m_program.stop(kStepMs) && start(arguments);
}

std::optional<QList<double>> ProgramUser::followProgress(const std::function<bool()>& done,
                                                         const QString& shotName, const ProgressReading& read)
{
    // The default reading takes progress bars only and gives nothing for other widgets. It uses
    // m_ui, so the program must have been started.
    const ProgressReading reading = read ? read : [this](const AccessibleProgram::Node& node) {
        return node.role == QStringLiteral("progress bar") ? m_ui->value(node) : std::nullopt;
    };
    QList<double> values;
    const bool finished = QTest::qWaitFor(
        [&] {
            // Asked before the widgets are read, so values that appear only in the final round are
            // not collected. It is called again on each poll and should bear being repeated.
            if (done())
                return true;
            for (const AccessibleProgram::Node& node : m_ui->shownNodes()) {
                const std::optional<double> value = reading(node);
                // Zero is left out, and a value is compared with all those found so far, not just
                // the last. Readings of 0, 0.2, 0.2, 0.5 and 0.2 give the list 0.2, 0.5.
                if (value && *value > 0 && !values.contains(*value)) {
                    // The list is empty only before the first value, which makes this the one
                    // picture of the walk.
                    if (values.isEmpty())
                        shot(shotName);
                    values.append(*value);
                }
            }
            return false;
        },
        kDictationMs);
    // No list means that the time ran out. An empty list means that `done` came true before a
    // value above zero was seen.
    if (!finished)
        return std::nullopt;
    return values;
}

void ProgramUser::editHistoryEntry(const QString& text, const QString& newText)
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.waitForName(text, kStepMs)) << ui.describe().toStdString();
    // The actions of a card show while the pointer rests on it. A notice may show the same text,
    // so each widget of that name is tried.
    // The pointer leaves first: resting where it already was, it would enter nothing. The widgets are
    // looked up again each time, since the list may be rebuilt meanwhile.
    const QString edit = m_text("history.action.edit");
    // Tells the outer loop to stop, since the break below leaves only the inner one.
    bool offered = false;
    for (int attempt = 0; attempt < 3 && !offered; ++attempt) {
        QList<AccessibleProgram::Node> named = ui.shownNodes();
        // The name must equal the text in full; an entry that merely contains it is passed over.
        named.removeIf([&](const AccessibleProgram::Node& node) { return node.name != text; });
        for (const AccessibleProgram::Node& node : std::as_const(named)) {
            ui.pointAway();
            // Each widget gets up to three seconds to reveal the action. With two widgets of that
            // name, three rounds wait up to 18 seconds before the step fails.
            if (ui.pointAt(node) && ui.waitForName(edit, kHoverMs)) {
                offered = true;
                break;
            }
        }
    }
    ASSERT_TRUE(offered) << ui.describe().toStdString();
    ASSERT_TRUE(ui.press(m_text("history.action.edit"), kStepMs)) << ui.describe().toStdString();
    // Waits until an enabled text field without a name is shown, so that the field counted as 1
    // below exists when it is filled.
    const std::optional<AccessibleProgram::Node> editor = ui.waitFor(
        [&](const AccessibleProgram::Node& node) {
            return node.role == QStringLiteral("text") && node.name.isEmpty() && node.enabled;
        },
        kStepMs);
    ASSERT_TRUE(editor);
    // The editor follows the search field among the screen's fields.
    ASSERT_TRUE(ui.replaceText(QStringLiteral("text"), 1, newText, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.press(m_text("history.edit.save"), kStepMs)) << ui.describe().toStdString();
}

void ProgramUser::addGlossaryTerm(const QString& term)
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.press(m_text("glossary.action.add"), kStepMs)) << ui.describe().toStdString();
    // The add form's field is the only text field of the screen.
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, term, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.press(m_text("glossary.action.save"), kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.waitForName(term, kStepMs)) << ui.describe().toStdString();
}

void ProgramUser::choose(int index, const QString& text)
{
    AccessibleProgram& ui = *m_ui;
    const QString role = QStringLiteral("combo box");
    // Filled by the wait below and used after it. The wait's own result is dropped because the
    // assertion on the size makes the same check and prints the widgets.
    QList<AccessibleProgram::Node> boxes;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll takes a fresh list. The index counts combo boxes alone, from 0, so index 1
            // needs at least two of them shown.
            boxes = ui.shownNodes();
            boxes.removeIf([&](const AccessibleProgram::Node& node) { return node.role != role; });
            return index < boxes.size();
        },
        kStepMs);
    ASSERT_LT(index, boxes.size()) << ui.describe().toStdString();
    // The list opens by the box's own action, as a screen reader opens it: a click would miss a box
    // below the page's fold. The item is clicked in the list, as with a mouse.
    ASSERT_TRUE(ui.press(boxes.at(index)));
    // The items show only after the box has opened, hence a wait. Part of the item's name is
    // enough to match.
    const std::optional<AccessibleProgram::Node> item = ui.waitFor(
        [&](const AccessibleProgram::Node& node) {
            return node.role == QStringLiteral("list item") && node.name.contains(text);
        },
        kStepMs);
    ASSERT_TRUE(item) << ui.describe().toStdString();
    ASSERT_TRUE(ui.click(*item));
    // The click alone proves nothing; the step ends once a combo box carries the chosen text in
    // its name.
    ASSERT_TRUE(ui.waitFor(
        [&](const AccessibleProgram::Node& node) { return node.role == role && node.name.contains(text); },
        kStepMs))
        << ui.describe().toStdString();
}

void ProgramUser::signOut()
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.press(m_text("account.action.signout"), kStepMs)) << ui.describe().toStdString();
    // Must come before lastShown(), which looks once and does not wait: without the alert on
    // screen it would return the page's own button.
    ASSERT_TRUE(ui.waitForName(m_text("account.signout.confirm.title"), kStepMs))
        << ui.describe().toStdString();
    // The alert's button comes after the page's button of the same name.
    const std::optional<AccessibleProgram::Node> confirm =
        lastShown(m_text("account.signout.confirm.action"));
    ASSERT_TRUE(confirm && ui.press(*confirm)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.waitForName(m_text("auth.provider.email"), kStepMs)) << ui.describe().toStdString();
}

void ProgramUser::signInByEmail(const QString& email, const QString& password)
{
    AccessibleProgram& ui = *m_ui;
    ASSERT_TRUE(ui.press(m_text("auth.provider.email"), kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, email, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 1, password, kStepMs)) << ui.describe().toStdString();
    // The tab of the same name comes first.
    const std::optional<AccessibleProgram::Node> signIn = lastShown(m_text("auth.action.login"));
    // An empty result, when no enabled widget has the name, fails here before it is dereferenced.
    ASSERT_TRUE(signIn && ui.press(*signIn)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.waitForName(m_text("sidebar.home"), kStepMs)) << log();
}

std::optional<AccessibleProgram::Node> ProgramUser::lastShown(const QString& name) const
{
    QList<AccessibleProgram::Node> named = m_ui->shownNodes();
    // Disabled widgets are dropped, so a greyed-out button at the end is never picked over an
    // enabled one before it.
    named.removeIf([&](const AccessibleProgram::Node& node) { return node.name != name || !node.enabled; });
    if (named.isEmpty())
        return std::nullopt;
    // With a tab and a button of the same name, in that order, this is the button.
    return named.last();
}
