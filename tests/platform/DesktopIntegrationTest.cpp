/*
 * Runs DesktopIntegration against a temporary folder that plays one user's data, config and system
 * folders, and checks the desktop entry, icon and handler list that update() leaves there.
 * settings() points the integration at those folders and session() points child processes at the
 * same ones, so xdg-mime and xdg-open read exactly what update() wrote. The tests that start these
 * tools skip where they are not installed. The two plain TESTs work on text alone: ownerOf()
 * judges an entry by its bytes, and withDefaultHandlers() turns the old handler list into the new
 * one.
 */
#include "Murlowe/platform/DesktopIntegration.h"

#include "Murlowe/platform/InstanceChannel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kGoogleScheme = QStringLiteral("com.googleusercontent.apps.123-abc");
// The & and the %20 are there to be damaged: a shell that saw the link unquoted would cut it at
// the &, and a decoder would turn %20 into a space. The tests compare the link as a whole, so
// either would show.
const QString kLink = QStringLiteral("murlowe://oauth/yandex?code=a1b2&state=s%20t");

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here. Where the difference matters the tests ask QFileInfo::exists().
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders, replaces what the file held and sets permissions only when some are
// given. ASSERT_TRUE returns from the function it stands in, which is why this returns void; a
// failed open is recorded, but the calling test runs on.
void writeAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A throwaway user: data, config and system folders, and a stand-in for the program that writes
// down the arguments it was started with.
class DesktopIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        installStandIn(m_root.filePath(QStringLiteral("bin/murlowe")));
        writeAll(m_root.filePath(QStringLiteral("icon.png")), "\x89PNG stand-in icon");
    }

    // The script writes each argument on a line of its own to a file beside itself, named after
    // the path it was started by. One argument "a b" gives one line, while an argument split on
    // the way would give two, so the file shows how the link was passed and not just its text.
    void installStandIn(const QString& path)
    {
        // The owner's execute bit is needed because xdg-open starts the script through the entry's
        // Exec line.
        writeAll(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.arguments\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The values go in by position, so their order must follow the members of Settings; the second
    // is left empty. The program is the only thing that varies, which lets a test present another
    // executable to the same user folders.
    DesktopIntegration::Settings settings(const QString& program) const
    {
        return {program,
                {},
                {QStringLiteral("murlowe"), kGoogleScheme},
                m_root.filePath(QStringLiteral("icon.png")),
                m_root.filePath(QStringLiteral("data")),
                {m_root.filePath(QStringLiteral("system"))},
                m_root.filePath(QStringLiteral("config"))};
    }
    QString program() const { return m_root.filePath(QStringLiteral("bin/murlowe")); }
    QString userEntry() const { return m_root.filePath(QStringLiteral("data/applications/murlowe.desktop")); }
    QString mimeApps() const { return m_root.filePath(QStringLiteral("config/mimeapps.list")); }

    // This user's session as Debian's xdg-utils see it: no desktop of a known kind, so they read
    // the freedesktop lists themselves, as they do for a browser.
    QProcessEnvironment session() const
    {
        // Starting from the real environment keeps PATH, so the tools that missingTools() found
        // are found here too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        // This replaces the machine's own data folders instead of adding to them, so an entry
        // installed on the machine running the test cannot answer a query.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_root.filePath(QStringLiteral("system")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        // xdg-open looks for a handler among the desktop entries only when it sees a display, so a
        // machine without one is given a name for it.
        environment.insert(QStringLiteral("DISPLAY"),
                           environment.value(QStringLiteral("DISPLAY"), QStringLiteral(":0")));
        // A Qt program started from this session draws to no screen, so it does not matter whether
        // the display above exists.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    // Only the path: the test that needs the folder creates it and sets its permissions.
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("run")); }

    // Returns the tool's trimmed output, or "failed: " and its error text. The failure comes back
    // as a value so that the caller's EXPECT_EQ prints the reason; it can equal neither
    // "murlowe.desktop" nor the empty output expected of xdg-open.
    QString xdg(const QString& tool, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(session());
        process.start(tool, arguments);
        // The wait comes first because the exit code means something only once the process has
        // ended. A tool that could not be started also ends up here, as the wait then returns
        // false.
        if (!process.waitForFinished(20'000) || process.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Gives the reason to skip, or an empty string when both tools are on the PATH. It does not
    // skip by itself because GTEST_SKIP leaves only the function it is used in, and the test body
    // would carry on.
    static QString missingTools()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            return QStringLiteral("xdg-utils is not installed (tools/bootstrap installs it)");
        return {};
    }

    // Every test gets a fixture of its own and so a fresh folder, which is deleted with its
    // contents when the fixture goes.
    QTemporaryDir m_root;
};

TEST_F(DesktopIntegrationTest, FirstStartRegistersTheLinkHandlerAndASecondChangesNothing)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const DesktopIntegration::Outcome first = DesktopIntegration(settings(program())).update();
    // The streamed text is evaluated only when the expectation fails, that is when a failure is
    // set, so the dereference never meets an empty value.
    EXPECT_FALSE(first.failure) << first.failure->text().toStdString();
    EXPECT_FALSE(first.systemInstall);
    EXPECT_TRUE(first.entryChanged && first.iconChanged && first.handlersChanged);

    // xdg-mime is asked instead of reading mimeapps.list, so the list has to be valid for the tool
    // that uses it and not just hold the expected text.
    for (const QString& scheme : {QStringLiteral("murlowe"), kGoogleScheme})
        EXPECT_EQ(xdg(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                   QStringLiteral("x-scheme-handler/") + scheme}),
                  QStringLiteral("murlowe.desktop"));
    // The line breaks on both sides pin the whole line: nothing may stand between the program's
    // path and %u or after it.
    EXPECT_TRUE(
        QString::fromUtf8(readAll(userEntry())).contains(QStringLiteral("\nExec=") + program() + " %u\n"));
    EXPECT_EQ(readAll(m_root.filePath(QStringLiteral("data/icons/hicolor/512x512/apps/murlowe.png"))),
              readAll(m_root.filePath(QStringLiteral("icon.png"))));

    // The browser's way in: the link reaches the program as its one argument.
    EXPECT_EQ(xdg(QStringLiteral("xdg-open"), {kLink}), QString());
    // One line in the file means one argument: the link was neither split at the & nor decoded at
    // the %20.
    EXPECT_EQ(readAll(program() + QStringLiteral(".arguments")), kLink.toUtf8() + '\n');

    const QStringList written = {
        userEntry(), mimeApps(),
        m_root.filePath(QStringLiteral("data/icons/hicolor/512x512/apps/murlowe.png"))};
    // The times are taken before the second update, since a rewrite with the same bytes would show
    // only in them.
    QList<QDateTime> times;
    for (const QString& path : written)
        times.append(QFileInfo(path).lastModified());
    const DesktopIntegration::Outcome second = DesktopIntegration(settings(program())).update();
    EXPECT_FALSE(second.changedAnything());
    EXPECT_FALSE(second.failure);
    // Checks the report of "nothing changed" against the files themselves.
    for (qsizetype i = 0; i < written.size(); ++i)
        EXPECT_EQ(QFileInfo(written[i]).lastModified(), times[i]) << written[i].toStdString();
}

TEST_F(DesktopIntegrationTest, LinkOpenedLikeABrowserReachesTheRunningInstance)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
    // The runtime folder of a session must be open to its owner alone; Qt checks this when it
    // looks the folder up.
    QFile::setPermissions(runtimeFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The path has to be the one the started program derives from XDG_RUNTIME_DIR, which session()
    // sets to this folder. With another name the link would reach nobody and the wait below would
    // run out.
    InstanceChannel running(QDir(runtimeFolder()).filePath(QStringLiteral("murlowe-instance")));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &InstanceChannel::argumentsReceived);
    // This test registers the real program, whose path the build passes in as a string literal,
    // because the script used elsewhere could record a link but not hand it over.
    ASSERT_FALSE(DesktopIntegration(settings(QStringLiteral(MURLOWE_PROGRAM))).update().failure);

    // xdg-open starts a second murlowe, which hands the link over and ends.
    QProcess open;
    // xdg() will not do here: it blocks without running the event loop, and the running channel
    // lives on this thread and needs that loop to take the connection. Starting the process and
    // waiting with qWaitFor keeps it served.
    open.setProcessEnvironment(session());
    open.start(QStringLiteral("xdg-open"), {kLink});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 20'000))
        << open.readAllStandardError().toStdString();
    EXPECT_EQ(received.first().first().toStringList(), QStringList{kLink});
    // The handover arrives before xdg-open is done, and the exit code is valid only after its end,
    // hence a second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(open.exitCode(), 0);
}

TEST_F(DesktopIntegrationTest, MovedExecutableIsPickedUpOnTheNextStart)
{
    if (const QString missing = missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Registers the first location, so that the second update finds an entry, an icon and handlers
    // already in place and only the path is out of date.
    DesktopIntegration(settings(program())).update();
    const QString moved = m_root.filePath(QStringLiteral("elsewhere/murlowe"));
    installStandIn(moved);
    QFile::remove(program());

    const DesktopIntegration::Outcome outcome = DesktopIntegration(settings(moved)).update();
    EXPECT_TRUE(outcome.entryChanged);
    // The icon has the same bytes as before and the handler list names murlowe.desktop, not the
    // program's path, so a move touches neither.
    EXPECT_FALSE(outcome.iconChanged || outcome.handlersChanged);
    EXPECT_TRUE(
        QString::fromUtf8(readAll(userEntry())).contains(QStringLiteral("\nExec=") + moved + " %u\n"));
    EXPECT_EQ(xdg(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                               QStringLiteral("x-scheme-handler/murlowe")}),
              QStringLiteral("murlowe.desktop"));
}

// Goes through three starts that build on each other: the first writes the user's entry, the
// second finds a system entry for this program and removes it, and the third finds nothing left to
// do.
TEST_F(DesktopIntegrationTest, SystemWideInstallOfThisProgramNeedsNothingOfTheUsers)
{
    const QString systemEntry = m_root.filePath(QStringLiteral("system/applications/murlowe.desktop"));
    // Another program's system entry: the user's own entry takes over.
    writeAll(systemEntry, "[Desktop Entry]\nType=Application\nName=Murlowe\nExec=/usr/bin/true %u\n");
    DesktopIntegration::Outcome outcome = DesktopIntegration(settings(program())).update();
    EXPECT_FALSE(outcome.systemInstall);
    EXPECT_TRUE(QFileInfo::exists(userEntry()));

    // This very program's: the entry written earlier would only hide it, so it goes.
    writeAll(systemEntry,
             "[Desktop Entry]\nType=Application\nName=Murlowe\nExec=" + program().toUtf8() + " %u\n");
    outcome = DesktopIntegration(settings(program())).update();
    EXPECT_TRUE(outcome.systemInstall);
    // Removing the user's entry counts as a change of the entry too.
    EXPECT_TRUE(outcome.entryChanged);
    EXPECT_FALSE(QFileInfo::exists(userEntry()));
    EXPECT_FALSE(DesktopIntegration(settings(program())).update().changedAnything());
}

TEST_F(DesktopIntegrationTest, AnEntryTheUserMadeForThisProgramIsKept)
{
    // The extra --verbose would be lost if the entry were written anew. It carries no
    // X-Murlowe-Entry line, and its Exec line starts this program, so the handlers may still point
    // to it.
    const QByteArray own =
        "[Desktop Entry]\nType=Application\nName=My dictation\nExec=" + program().toUtf8() +
        " --verbose %u\nMimeType=x-scheme-handler/murlowe;\n";
    writeAll(userEntry(), own);
    const DesktopIntegration::Outcome outcome = DesktopIntegration(settings(program())).update();
    EXPECT_FALSE(outcome.entryChanged);
    EXPECT_TRUE(outcome.handlersChanged);
    EXPECT_EQ(readAll(userEntry()), own);
}

// A menu editor keeps the lines it does not know, our mark among them: the entry is ours only while
// the digest in the mark still matches what is above it.
TEST(DesktopIntegrationOwner, AnEntryIsOursOnlyWhileItIsAsWritten)
{
    using Owner = DesktopIntegration::Owner;
    // No folders are set because entryText() and ownerOf() deal in text only.
    DesktopIntegration::Settings settings;
    settings.program = QStringLiteral("/opt/murlowe/bin/murlowe");
    settings.schemes = {QStringLiteral("murlowe")};
    const QByteArray written = DesktopIntegration(settings).entryText().toUtf8();
    // Makes sure the text that the renamed case replaces is there; replace() without a match would
    // hand back the entry as it was written.
    ASSERT_TRUE(written.contains("\nName=Murlowe\n")) << written.constData();
    settings.program = QStringLiteral("/elsewhere/murlowe");
    const QByteArray forAnotherCopy = DesktopIntegration(settings).entryText().toUtf8();
    // The mark is the last line of the entry, so this is all the text above it.
    const QByteArray body = written.left(written.lastIndexOf("X-Murlowe-Entry="));
    // Without a mark the entry is theirs; with a mark that does not fit it is changed; with one
    // that fits it is ours. The mark must also end the entry: a line added below it, or the final
    // line break taken away, is enough for changed. The program's path does not count, as the
    // entry written for another copy is still ours.
    const struct {
        const char* name;
        QByteArray entry;
        Owner owner;
    } cases[] = {
        {"as written", written, Owner::ours},
        {"as written for another copy", forAnotherCopy, Owner::ours},
        {"renamed in a menu editor", QByteArray(written).replace("Name=Murlowe", "Name=Dictation"),
         Owner::changed},
        {"a line added below the mark", written + "X-Editor-Sorted=true\n", Owner::changed},
        {"the last line break dropped", written.chopped(1), Owner::changed},
        {"a digest of other text", body + "X-Murlowe-Entry=" + QByteArray(64, '0') + '\n', Owner::changed},
        {"an earlier build's mark on another program",
         "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %u\nX-Murlowe-Entry=user\n",
         Owner::changed},
        {"made by hand",
         "[Desktop Entry]\nType=Application\nName=Murlowe\nExec=/opt/murlowe/bin/murlowe %u\n",
         Owner::theirs},
        {"the mark taken away", body, Owner::theirs},
        {"empty", QByteArray(), Owner::theirs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopIntegration::ownerOf(c.entry), c.owner) << c.name;
}

// What a start does with each kind of entry: ours (also as an earlier build marked it) is brought up
// to date; one the user changed, made or linked, and another program's, stay byte for byte, and the
// icon with them; the links go to "murlowe.desktop" only while it starts this program.
TEST_F(DesktopIntegrationTest, AStartRewritesOnlyOurOwnUnchangedEntry)
{
    using Owner = DesktopIntegration::Owner;
    const DesktopIntegration integration(settings(program()));
    const QByteArray current = integration.entryText().toUtf8();
    // An entry of an earlier build is put together from this body and the mark
    // "X-Murlowe-Entry=user", which has no digest to check the body against.
    const QByteArray body = current.left(current.lastIndexOf("X-Murlowe-Entry="));
    const QByteArray exec = "Exec=" + program().toUtf8() + " %u\n";
    // This copy differs in its path, which contains a space, and has one scheme instead of two. An
    // earlier build's entry must be recognised even when neither matches what would be written
    // now.
    DesktopIntegration::Settings elsewhere = settings(QStringLiteral("/opt/old copy/bin/murlowe"));
    elsewhere.schemes = {QStringLiteral("murlowe")};
    const QByteArray another = DesktopIntegration(elsewhere).entryText().toUtf8();
    const QByteArray anotherBody = another.left(another.lastIndexOf("X-Murlowe-Entry="));
    const QString icon = m_root.filePath(QStringLiteral("data/icons/hicolor/512x512/apps/murlowe.png"));
    // A rewritten entry must end up equal to current, with its icon replaced; otherwise both stay.
    // handlers says whether a mimeapps.list exists afterwards. The two are independent: our entry
    // renamed in a menu editor is kept (false), yet its Exec line still starts this program, so
    // the links go to it (true). The renamed entry of another copy starts something else and gets
    // neither.
    const struct {
        const char* name;
        QByteArray entry;
        Owner owner;
        bool rewritten;
        bool handlers;
    } cases[] = {
        {"an earlier build's", body + "X-Murlowe-Entry=user\n", Owner::ours, true, true},
        {"an earlier build's for another copy", anotherBody + "X-Murlowe-Entry=user\n", Owner::ours, true,
         true},
        {"an earlier build's for another copy, renamed",
         QByteArray(anotherBody).replace("Name=Murlowe", "Name=Dictation") + "X-Murlowe-Entry=user\n",
         Owner::changed, false, false},
        {"ours, changed in a menu editor", QByteArray(current).replace("Name=Murlowe", "Name=Dictation"),
         Owner::changed, false, true},
        {"another program's with an earlier build's mark",
         "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true %u\nX-Murlowe-Entry=user\n",
         Owner::changed, false, false},
        {"the user's own for this program", "[Desktop Entry]\nType=Application\nName=Mine\n" + exec,
         Owner::theirs, false, true},
        {"another program's", "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true %u\n",
         Owner::theirs, false, false},
    };
    for (const auto& c : cases) {
        QFile::remove(userEntry());
        // With the list gone before each update, its mere existence afterwards tells whether
        // handlers were written.
        QFile::remove(mimeApps());
        // These bytes differ from the icon in settings(), so an update that refreshes the icon has
        // something to change in every case.
        writeAll(icon, "the icon the user's entry shows");
        writeAll(userEntry(), c.entry);
        const DesktopIntegration::Outcome outcome = integration.update();
        EXPECT_FALSE(outcome.failure) << c.name;
        EXPECT_EQ(outcome.entryOwner, c.owner) << c.name;
        EXPECT_EQ(readAll(userEntry()), c.rewritten ? current : c.entry) << c.name;
        EXPECT_EQ(outcome.iconChanged, c.rewritten) << c.name;
        EXPECT_EQ(QFileInfo::exists(mimeApps()), c.handlers) << c.name;
    }

    // A link the user put there leads to a file of theirs, even one that reads as ours.
    QFile::remove(userEntry());
    // The file holds the same text as the first case above, which was ours as a plain file, so
    // only the link can make the answer theirs.
    const QString linked = m_root.filePath(QStringLiteral("mine/murlowe.desktop"));
    writeAll(linked, body + "X-Murlowe-Entry=user\n");
    // QFile::link does not replace an existing file, so the entry left by the last case had to be
    // removed first.
    ASSERT_TRUE(QFile::link(linked, userEntry()));
    EXPECT_EQ(integration.update().entryOwner, Owner::theirs);
    EXPECT_TRUE(QFileInfo(userEntry()).isSymLink());
    // The text behind the link must not change either: a write through the link would leave the
    // link in place and still alter the user's file.
    EXPECT_EQ(readAll(linked), body + "X-Murlowe-Entry=user\n");
}

TEST(DesktopIntegrationHandlers, OnlyTheSchemesLinesChange)
{
    DesktopIntegration::Settings settings;
    settings.schemes = {QStringLiteral("murlowe"), kGoogleScheme};
    const DesktopIntegration integration(settings);
    // One line per scheme, in the order of settings.schemes.
    const QString ours =
        QStringLiteral("x-scheme-handler/murlowe=murlowe.desktop\n"
                       "x-scheme-handler/com.googleusercontent.apps.123-abc=murlowe.desktop\n");
    // New lines go to the end of [Default Applications], before the blank line that parts it from
    // the next section; a missing section is added at the end. The same key in another section
    // stays. Only the first handler of a list counts: "old.desktop;murlowe.desktop;" becomes
    // "murlowe.desktop", while "murlowe.desktop;other.desktop;" already starts with ours and keeps
    // its second choice. The last case shows that a second run changes nothing.
    const struct {
        const char* name;
        QString before;
        QString after;
    } cases[] = {
        {"no file", QString(), QStringLiteral("[Default Applications]\n") + ours},
        {"other sections only", QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n"),
         QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n") +
             ours},
        {"other defaults and later sections",
         QStringLiteral(
             "# mine\n[Default Applications]\ntext/html=browser.desktop\n\n[Removed Associations]\n"
             "x-scheme-handler/murlowe=murlowe.desktop\n"),
         QStringLiteral("# mine\n[Default Applications]\ntext/html=browser.desktop\n") + ours +
             QStringLiteral("\n[Removed Associations]\nx-scheme-handler/murlowe=murlowe.desktop\n")},
        {"another handler of our scheme",
         QStringLiteral("[Default Applications]\nx-scheme-handler/murlowe=old.desktop;murlowe.desktop;\n"
                        "x-scheme-handler/com.googleusercontent.apps.123-abc=murlowe.desktop;other.desktop;\n"
                        "[Added Associations]\nx-scheme-handler/murlowe=old.desktop;\n"),
         QStringLiteral("[Default Applications]\nx-scheme-handler/murlowe=murlowe.desktop\n"
                        "x-scheme-handler/com.googleusercontent.apps.123-abc=murlowe.desktop;other.desktop;\n"
                        "[Added Associations]\nx-scheme-handler/murlowe=old.desktop;\n")},
        {"already ours", QStringLiteral("[Default Applications]\n") + ours,
         QStringLiteral("[Default Applications]\n") + ours},
    };
    // Compared as std::string because gtest prints those as readable text.
    for (const auto& c : cases)
        EXPECT_EQ(integration.withDefaultHandlers(c.before).toStdString(), c.after.toStdString()) << c.name;
}

} // namespace
