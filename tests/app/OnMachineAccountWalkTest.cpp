/*
 * Seeds a throwaway home with a finished set-up, starts the built program on it and works its
 * window by accessible names and typed text. Two glossary terms are added, the program is
 * restarted, and the terms are looked for both in the window and in the stored file. The account
 * is then signed out and in again with a password, and after another sign-out a wrong password and
 * the right one are tried. The steps build on one another: the password check at the end needs the
 * earlier sign-in that set the password.
 */
#include "Murlowe/account/User.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"

#include <QGuiApplication>
#include <QUuid>
#include <gtest/gtest.h>

// The built program with the account that lives on this computer (no service configured), made
// before its password was kept: what the user gave it must outlive a restart, and its password
// must be checked once it has one.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

// Onboarding done, a signed-in profile and the recognition model, as an earlier version left them.
void seedAccountMadeEarlier(RunningProgram& program, const QString& email)
{
    // UserStore::save is given no path, so the variable points at the parent of the program's data
    // directory while this process writes the profile. The old value goes back straight after the
    // save, before later code here can pick up the changed one.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFileInfo(program.dataDirectory()).path().toUtf8());
    User user;
    user.displayName = QStringLiteral("Walk Test");
    user.email = email;
    user.memberSince = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
    UserStore::save(user);
    qputenv("XDG_DATA_HOME", oldData);
    // A failed assertion returns from this helper alone, which is why the test wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(TinyWhisperModel::install(ModelLocations(program.dataDirectory()).whisperCppFile()));
    UserDefaults defaults(program.configDirectory() + QStringLiteral("/defaults.ini"));
    defaults.setValue(QStringLiteral("hasFinishedOnboarding"), true);
    defaults.setValue(QStringLiteral("app.lastLaunchedBuild"), QStringLiteral("1"));
}

// Reads the file through a store of its own, so the result is what the program saved and not what
// its window shows, in the store's order.
QStringList storedTerms(const RunningProgram& program)
{
    QStringList terms;
    for (const GlossaryEntry& entry :
         GlossaryStore(program.dataDirectory() + QStringLiteral("/glossary.json")).all())
        terms.append(entry.term);
    return terms;
}

// Opens the queue file anew on each call, so the wait that polls it sees the program's latest
// write.
bool outboxSent(const RunningProgram& program)
{
    return GlossaryOutbox(program.dataDirectory() + QStringLiteral("/glossary_outbox.json")).isEmpty();
}

TEST(OnMachineAccountWalkTest, TheGlossaryOutlivesARestartAndTheFirstSignInSetsThePassword)
{
    RunningProgram program;
    const ProgramTexts text(LocalizationCenter::systemPreferredLanguages());
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());
    MURLOWE_REQUIRE(AccountTest::missingKeyring());
    // A new address each run: the session's keyring may already hold an earlier run's password.
    const QString email =
        QStringLiteral("walk.%1@murlowe.test").arg(QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_NO_FATAL_FAILURE(seedAccountMadeEarlier(program, email));

    ASSERT_TRUE(user.start()) << user.log();
    ASSERT_NO_FATAL_FAILURE(user.openSection("glossary"));
    ASSERT_NO_FATAL_FAILURE(user.addGlossaryTerm(QStringLiteral("Kubernetes")));
    ASSERT_NO_FATAL_FAILURE(user.addGlossaryTerm(QStringLiteral("Terraform")));
    // The queue has to be empty before the restart, so the second run does not begin with glossary
    // changes still waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outboxSent(program); }, kStepMs)) << user.log();
    ProgramUser::shot(QStringLiteral("on-machine-1-glossary"));

    ASSERT_TRUE(user.restart()) << user.log();
    ASSERT_NO_FATAL_FAILURE(user.openSection("glossary"));
    EXPECT_TRUE(user.ui().waitForName(QStringLiteral("Kubernetes"), kStepMs))
        << user.ui().describe().toStdString();
    EXPECT_TRUE(user.ui().waitForName(QStringLiteral("Terraform"), kStepMs))
        << user.ui().describe().toStdString();
    ProgramUser::shot(QStringLiteral("on-machine-2-glossary-after-restart"));
    // The newer term comes first: Kubernetes was added before Terraform, and the store gives them
    // back the other way round.
    EXPECT_EQ(storedTerms(program), (QStringList{"Terraform", "Kubernetes"}));

    // No password was kept for this account: the first sign-in keeps its password.
    ASSERT_NO_FATAL_FAILURE(user.openSection("account"));
    ASSERT_NO_FATAL_FAILURE(user.signOut());
    ASSERT_NO_FATAL_FAILURE(user.signInByEmail(email, kPassword));
    ASSERT_NO_FATAL_FAILURE(user.openSection("account"));
    // Signing out again is what lets the next sign-in meet an account that already has a password.
    ASSERT_NO_FATAL_FAILURE(user.signOut());

    AccessibleProgram& ui = user.ui();
    ASSERT_TRUE(ui.press(text("auth.provider.email"), kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, email, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 1, QStringLiteral("Wrong-Password-1"), kStepMs));
    // The tab of the same name comes first.
    const auto pressLogin = [&] {
        // Keeps the enabled nodes that bear the login label and presses the last. With none left
        // it returns false before last() could be called on an empty list.
        QList<AccessibleProgram::Node> named = ui.shownNodes();
        named.removeIf([&](const AccessibleProgram::Node& node) {
            return node.name != text("auth.action.login") || !node.enabled;
        });
        return !named.isEmpty() && ui.press(named.last());
    };
    ASSERT_TRUE(pressLogin()) << ui.describe().toStdString();
    EXPECT_TRUE(ui.waitForName(text("auth.error.invalid_credentials"), kStepMs)) << user.log();
    ProgramUser::shot(QStringLiteral("on-machine-3-wrong-password"));
    // The zero wait is enough because the error was waited for just above, so the attempt has been
    // answered by now.
    EXPECT_FALSE(ui.waitForName(text("sidebar.home"), 0)) << "a wrong password signed in";

    // Field 1 had the wrong password typed into it, so its text is replaced rather than added to.
    ASSERT_TRUE(ui.replaceText(QStringLiteral("text"), 1, kPassword, kStepMs)) << ui.describe().toStdString();
    ASSERT_TRUE(pressLogin()) << ui.describe().toStdString();
    EXPECT_TRUE(ui.waitForName(text("sidebar.home"), kStepMs)) << user.log();
}

} // namespace
