#include "tests/support/ProgramUser.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QDir>
#include <QLineEdit>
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

ProgramUser::ProgramUser(RunningProgram& program, const ProgramTexts& text) : m_program(program), m_text(text)
{
}

QString ProgramUser::missing() const
{
    for (const QString& why : {TestEnvironment::missingDisplay(), m_keyboard.missing(),
                               VirtualMicrophone::missing(), AccessibleProgram(0).missing()}) {
        if (!why.isEmpty())
            return why;
    }
    return {};
}

bool ProgramUser::start(const QStringList& arguments)
{
    m_ui.reset();
    m_program.setEnvironmentValue(QString::fromLatin1(AccessibleProgram::kAlwaysOnVariable),
                                  QStringLiteral("1"));
    m_program.start(arguments);
    if (!m_program.waitForLine(QStringLiteral("Murlowe: started"), kStepMs))
        return false;
    m_ui = std::make_unique<AccessibleProgram>(m_program.process().processId());
    return true;
}

std::string ProgramUser::log() const
{
    return m_program.lines().join('\n').toStdString();
}

void ProgramUser::shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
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
    ASSERT_TRUE(m_program.waitForLine(
        QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStepMs))
        << log();
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << log();
}

QString ProgramUser::dictateByHotkey(const QString& speech, const QString& shotPrefix)
{
    QLineEdit front;
    front.resize(480, 40);
    front.show();
    front.activateWindow();
    if (!QTest::qWaitForWindowActive(&front)) {
        ADD_FAILURE() << "the window to dictate into never became active";
        return {};
    }
    front.setFocus();

    VirtualMicrophone microphone;
    const qsizetype shownBefore = m_program.overlayLog().count(QStringLiteral("show recording"));
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    const bool recording = QTest::qWaitFor(
        [&] { return m_program.overlayLog().count(QStringLiteral("show recording")) > shownBefore; },
        kStepMs);
    if (recording) {
        microphone.speak(TestSpeech::pcm16(speech));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
    }
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");
    EXPECT_TRUE(recording) << m_program.overlayLog().toStdString() << log();
    EXPECT_TRUE(recording && QTest::qWaitFor([&] { return !front.text().isEmpty(); }, kDictationMs))
        << "nothing was pasted\n"
        << log();
    front.repaint();
    shot(shotPrefix + QStringLiteral("-6-dictated"));
    return front.text();
}

void ProgramUser::openSection(const char* section)
{
    const QByteArray key = QByteArray("sidebar.") + section;
    ASSERT_TRUE(m_ui->press(m_text(key.constData()), kStepMs)) << m_ui->describe().toStdString();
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
