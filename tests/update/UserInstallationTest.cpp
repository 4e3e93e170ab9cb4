/*
 * Installs and uninstalls small fake releases inside a temporary home and checks which files
 * appear, stay or go. The fixture unpacks a release into Downloads, builds a UserInstallation
 * whose folders all lie in that home, and runs it with a report that gathers in m_report. The
 * tests then compare the versions folder, the current link, the launcher, the menu entry, the icon
 * and the login entry with what they should be. Both operations give no value on success and a
 * message on failure, and the report lines are checked word for word, so a changed wording breaks
 * tests here.
 */
#include "Murlowe/update/UserInstallation.h"

#include "Murlowe/platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Creates missing folders and replaces the content of an existing file. Opening follows links, so
// a test that wants a real file where a link stands has to remove the link first. A failed ASSERT
// leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // Set on each call, so a file written over an older one gets the mode asked for and does not
    // keep its previous one.
    file.setPermissions(permissions);
}

// A file that is missing or cannot be opened reads as empty, so comparing the result with
// non-empty text also proves that the file is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A user's home with releases unpacked in it, installed as "murlowe --install" does.
class UserInstallationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The icon that installation() names as its source; it has to exist before the first
        // install.
        writeFile(path("icon.png"), "\x89PNG stand-in", kPlain);
    }

    QString path(const QString& relative) const { return m_home.filePath(relative); }
    QString root() const { return path(QStringLiteral(".local/lib/murlowe")); }

    // An unpacked release of `build`: its program and one library.
    QString unpack(qint64 build)
    {
        // Unpacking the same build twice rewrites the same folder. The result is the path of the
        // program, from which the installation has to find the rest of the release, such as the
        // library beside bin.
        const QString folder = path(QStringLiteral("Downloads/murlowe-%1").arg(build));
        writeFile(folder + QStringLiteral("/bin/murlowe"),
                  "#!/bin/sh\necho " + QByteArray::number(build) + '\n', kExecutable);
        writeFile(folder + QStringLiteral("/lib/libpart.so.1"), "build " + QByteArray::number(build), kPlain);
        return folder + QStringLiteral("/bin/murlowe");
    }

    // Root, launcher folder, data home and config home all lie below the temporary home, which
    // keeps the tests away from the real user's files. The launcher folder is also on the search
    // path that is passed in.
    UserInstallation installation(const QString& program, qint64 build) const
    {
        DesktopIntegration::Settings desktop;
        desktop.schemes = {QStringLiteral("murlowe")};
        desktop.iconFile = path(QStringLiteral("icon.png"));
        desktop.dataHome = path(QStringLiteral(".local/share"));
        desktop.configHome = path(QStringLiteral(".config"));
        return UserInstallation({program, build, root(), path(QStringLiteral(".local/bin")),
                                 QStringLiteral("/usr/bin:") + path(QStringLiteral(".local/bin")), desktop});
    }

    // The report is added to the end of m_report, so a test that counts or looks for lines of one
    // run clears it before that run.
    std::optional<QString> install(const QString& program, qint64 build)
    {
        QTextStream report(&m_report);
        return installation(program, build).run(report);
    }

    // "murlowe --uninstall", from whichever program runs it.
    std::optional<QString> uninstall()
    {
        QTextStream report(&m_report);
        // Neither this program path nor build 0 belongs to anything the tests unpack: what is
        // removed must follow from the root and the entries, not from the program that runs the
        // uninstall.
        return installation(path(QStringLiteral("anywhere/bin/murlowe")), 0).uninstall(report);
    }

    // The login entry the first start of `program` writes.
    void registerAutostart(const QString& program)
    {
        // Writes to the same place the uninstall looks at. The program is a parameter so that a
        // test can register the installed copy or one from elsewhere.
        XdgAutostart autostart(autostartEntry(), program);
        ASSERT_TRUE(autostart.registerItem(nullptr));
    }
    QString autostartEntry() const { return path(QStringLiteral(".config/autostart/murlowe.desktop")); }
    QString menuEntry() const { return path(QStringLiteral(".local/share/applications/murlowe.desktop")); }
    QString icon() const
    {
        return path(QStringLiteral(".local/share/icons/hicolor/512x512/apps/murlowe.png"));
    }

    bool exists(const QString& relative) const
    {
        // QFileInfo::exists follows links and is false for one whose target is gone. Without the
        // second test a launcher left dangling after its version was deleted would count as
        // removed.
        const QFileInfo info(path(relative));
        return info.exists() || info.isSymLink();
    }

    QStringList builds() const
    {
        // Sorted by name, not by number, so "10" would come before "7". A versions folder that
        // does not exist gives an empty list.
        return QDir(root() + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Qt gives the target as an absolute path even where the link holds a relative one, so it is
    // compared with paths below root(). It is empty if current is not a link.
    QString current() const { return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget(); }

    QTemporaryDir m_home;
    QString m_report;
};

TEST_F(UserInstallationTest, EachReleaseGoesBesideTheOthersAndTheEntriesStartCurrent)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    ASSERT_EQ(install(unpack(8), 8), std::nullopt) << m_report.toStdString();

    EXPECT_EQ(builds(), (QStringList{"7", "8"}));
    // The second install moves current from 7 to 8, while the folder of 7 stays.
    EXPECT_EQ(current(), root() + QStringLiteral("/versions/8"));
    const QFileInfo program(root() + QStringLiteral("/versions/8/bin/murlowe"));
    EXPECT_TRUE(program.isExecutable());
    // The library was unpacked without the execute bit and the program with it, so the two checks
    // together show that the copy keeps each file's mode.
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/versions/8/lib/libpart.so.1")).isExecutable());
    EXPECT_TRUE(QDir(root() + QStringLiteral("/staging")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    // The launcher and the menu entry go through current and name no version, so they stay right
    // when current moves on. symLinkTarget resolves a single step, which is why the path still
    // contains current here.
    const QString started = root() + QStringLiteral("/current/bin/murlowe");
    EXPECT_EQ(QFileInfo(path(QStringLiteral(".local/bin/murlowe"))).symLinkTarget(), started);
    QFile entry(path(QStringLiteral(".local/share/applications/murlowe.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // In a desktop entry %u stands for one URL, which is how an opened murlowe: link reaches the
    // program.
    EXPECT_TRUE(entry.readAll().contains("Exec=" + started.toUtf8() + " %u"));
    EXPECT_TRUE(
        QFileInfo::exists(path(QStringLiteral(".local/share/icons/hicolor/512x512/apps/murlowe.png"))));
}

TEST_F(UserInstallationTest, TheSameBuildAgainOrFromItsInstalledCopyCopiesNothing)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    // Taken before the repeats. The unpack(7) below writes the download anew, so copying it again
    // would show in the installed program's time.
    const QDateTime copied = QFileInfo(root() + QStringLiteral("/versions/7/bin/murlowe")).lastModified();
    m_report.clear();
    EXPECT_EQ(install(unpack(7), 7), std::nullopt);
    // Here the source is the installed folder itself; copying it over itself could destroy the
    // only copy.
    EXPECT_EQ(install(root() + QStringLiteral("/versions/7/bin/murlowe"), 7), std::nullopt);
    EXPECT_EQ(m_report.count(QStringLiteral("installed already")), 2) << m_report.toStdString();
    EXPECT_EQ(builds(), QStringList{"7"});
    EXPECT_EQ(QFileInfo(root() + QStringLiteral("/versions/7/bin/murlowe")).lastModified(), copied);
}

TEST_F(UserInstallationTest, WhatCannotBeInstalledLeavesTheInstallationAsItWas)
{
    // A working build 7 comes first, so that each refusal below has something it could damage. The
    // state is checked once at the end, for all of them together.
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);

    // Not the program of an unpacked release, as a package manager installs it.
    writeFile(path("usr/lib/murlowe/murlowe"), "#!/bin/sh\n", kExecutable);
    // The program's folder is not called bin, so the folder above it is not the root of an
    // unpacked release.
    EXPECT_NE(install(path("usr/lib/murlowe/murlowe"), 8), std::nullopt);

    // A release holding a link.
    const QString linking = unpack(9);
    // The path leads from bin up and into lib, so the link lies inside the release, where the copy
    // would meet it.
    QFile::link(QStringLiteral("/etc/passwd"),
                QFileInfo(linking).absolutePath() + QStringLiteral("/../lib/leak"));
    EXPECT_NE(install(linking, 9), std::nullopt);

    // A program of the user's own where the launcher goes is kept, and nothing is installed.
    QFile::remove(path(QStringLiteral(".local/bin/murlowe")));
    // The installed link had to go first: writing to its path would have gone through it into the
    // program of build 7.
    writeFile(path(QStringLiteral(".local/bin/murlowe")), "mine", kExecutable);
    const std::optional<QString> failure = install(unpack(10), 10);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_TRUE(failure->contains(QStringLiteral("is not a link"))) << failure->toStdString();
    QFile mine(path(QStringLiteral(".local/bin/murlowe")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");

    // None of the refused builds 8, 9 and 10 has left a folder, and current still leads to 7.
    EXPECT_EQ(builds(), QStringList{"7"});
    EXPECT_EQ(current(), root() + QStringLiteral("/versions/7"));
    EXPECT_TRUE(QDir(root() + QStringLiteral("/staging")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// The way out: what the install and the first start placed goes; the user's history, settings and
// account, and everything of other programs in the shared folders, stay.
TEST_F(UserInstallationTest, UninstallTakesAwayWhatTheInstallPlacedAndNothingElse)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    ASSERT_EQ(install(unpack(8), 8), std::nullopt);
    registerAutostart(root() + QStringLiteral("/current/bin/murlowe"));
    // History and settings lie in folders spelled Murlowe, beside the installation's own
    // lower-case names. The others are neighbours in the folders the install writes to, so
    // removing such a folder whole would be noticed.
    const QStringList kept{
        ".local/share/Murlowe/history.json",
        ".config/Murlowe/config.json",
        ".local/bin/other",
        ".local/share/applications/other.desktop",
        ".local/share/icons/hicolor/512x512/apps/other.png",
        ".config/autostart/other.desktop",
        ".local/lib/other/lib.so",
    };
    for (const QString& file : kept)
        writeFile(path(file), "theirs", kPlain);
    // Read after the installs and before the uninstall, to be compared byte for byte afterwards.
    const QByteArray mimeApps = [&] {
        QFile list(path(QStringLiteral(".config/mimeapps.list")));
        return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
    }();

    ASSERT_EQ(uninstall(), std::nullopt) << m_report.toStdString();
    for (const char* gone :
         {".local/lib/murlowe", ".local/bin/murlowe", ".local/share/applications/murlowe.desktop",
          ".local/share/icons/hicolor/512x512/apps/murlowe.png", ".config/autostart/murlowe.desktop"})
        EXPECT_FALSE(exists(QString::fromLatin1(gone))) << gone;
    // The line break is part of the searched text, so the path has to end the line and cannot be
    // the start of a longer one.
    for (const QString& listed : {menuEntry(), icon(), autostartEntry()})
        EXPECT_TRUE(m_report.contains(QStringLiteral("removed ") + listed + u'\n')) << m_report.toStdString();
    for (const QString& file : kept)
        EXPECT_TRUE(exists(file)) << file.toStdString();
    QFile list(path(QStringLiteral(".config/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), mimeApps) << "every program's default handlers";

    m_report.clear();
    // The second run finds no root, launcher or entries, and must still succeed.
    EXPECT_EQ(uninstall(), std::nullopt) << "nothing left to remove is no failure";
}

// Only our own files go: a link is removed, never followed; a launcher, a desktop entry or a login
// entry that is not ours stays; a folder we did not make stays.
TEST_F(UserInstallationTest, UninstallFollowsNoLinkAndLeavesWhatIsNotOurs)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    writeFile(path(QStringLiteral("elsewhere/keep")), "theirs", kPlain);
    // A link inside a version folder that leads to the user's folder: deleting through it would
    // take elsewhere/keep along.
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("elsewhere")), root() + QStringLiteral("/versions/7/lib/outside")));
    // The real staging folder has to go first, as QFile::link does not replace something that
    // exists.
    ASSERT_TRUE(QDir(root() + QStringLiteral("/staging")).removeRecursively());
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), root() + QStringLiteral("/staging")));
    // The launcher replaced by a program of the user's, the menu entry by one made by hand, and the
    // login entry by the package's.
    QFile::remove(path(QStringLiteral(".local/bin/murlowe")));
    // Written after the link was removed; otherwise the text would land in the installed program
    // behind it.
    writeFile(path(QStringLiteral(".local/bin/murlowe")), "mine", kExecutable);
    const QString handMade = path(QStringLiteral(".local/share/applications/murlowe.desktop"));
    QFile::remove(handMade);
    writeFile(handMade, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine %u\n", kPlain);
    // This replaces no file of the install: the login entry exists only because the test registers
    // it, here with a program outside the root.
    registerAutostart(QStringLiteral("/usr/lib/murlowe/murlowe"));

    ASSERT_EQ(uninstall(), std::nullopt) << m_report.toStdString();
    // The root is gone with both links in it, while the file they led to is still there.
    EXPECT_FALSE(exists(QStringLiteral(".local/lib/murlowe")));
    EXPECT_TRUE(exists(QStringLiteral("elsewhere/keep")));
    for (const char* kept : {".local/bin/murlowe", ".local/share/applications/murlowe.desktop",
                             ".config/autostart/murlowe.desktop"})
        EXPECT_TRUE(exists(QString::fromLatin1(kept))) << kept;
    // Each is named for what it is: the package's login entry is Murlowe's all the same, and the
    // icon stays with the entry that is left.
    for (const QString& said :
         {QStringLiteral("left as it is, not Murlowe's: ") + path(QStringLiteral(".local/bin/murlowe")),
          QStringLiteral("left as it is, not Murlowe's: ") + handMade,
          QStringLiteral("left as it is, it starts the Murlowe at /usr/lib/murlowe/murlowe: ") +
              autostartEntry(),
          QStringLiteral("left as it is, for the menu entry above: ") + icon()})
        EXPECT_TRUE(m_report.contains(said + u'\n')) << said.toStdString() << "\n" << m_report.toStdString();

    // A root that is a link leads elsewhere: nothing behind it is removed.
    writeFile(path(QStringLiteral("elsewhere/versions/7/bin/murlowe")), "theirs", kExecutable);
    // The first uninstall has freed this path. The file written above makes the linked folder look
    // like an installation of build 7, so only the link itself tells it apart.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), root()));
    EXPECT_NE(uninstall(), std::nullopt);
    EXPECT_TRUE(exists(QStringLiteral("elsewhere/versions/7/bin/murlowe")));
    // The refused uninstall leaves the link in place too, not just what lies behind it.
    EXPECT_TRUE(exists(QStringLiteral(".local/lib/murlowe")));
}

// Our menu entry is ours only while it is as we wrote it. One the user changed in a menu editor (our
// mark kept), one of another program's, and one of another copy of Murlowe stay with the icon beside
// them, at the install and at the uninstall, and both name them.
TEST_F(UserInstallationTest, InstallAndUninstallLeaveAMenuEntryThatIsNotOursUnchanged)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    const QByteArray written = readAll(menuEntry());
    // The first case is made by replacing this name. If the line were missing, the replacement
    // would change nothing and the case would test our unchanged entry.
    ASSERT_TRUE(written.contains("\nName=Murlowe\n")) << written.constData();
    // Builds the text of an entry for another program path without installing it, so it has our
    // format and differs in what it starts.
    DesktopIntegration::Settings elsewhere;
    elsewhere.program = QStringLiteral("/opt/murlowe/bin/murlowe");
    elsewhere.schemes = {QStringLiteral("murlowe")};
    // Each case holds the entry put in place and the report texts expected before its path. An
    // empty atInstall means that the checks after the install are skipped, as for the entry of
    // another copy.
    const struct {
        const char* name;
        QByteArray entry;
        QString atInstall;
        QString atUninstall;
    } cases[] = {
        {"changed in a menu editor", QByteArray(written).replace("Name=Murlowe", "Name=Dictation"),
         QStringLiteral("the applications menu keeps your changed entry as it is: "),
         QStringLiteral("left as it is, changed since Murlowe wrote it: ")},
        {"another program's", "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %u\n",
         QStringLiteral("not in the applications menu: "), QStringLiteral("left as it is, not Murlowe's: ")},
        {"another copy's", DesktopIntegration(elsewhere).entryText().toUtf8(), QString(),
         QStringLiteral("left as it is, it starts the Murlowe at /opt/murlowe/bin/murlowe: ")},
    };
    for (const auto& c : cases) {
        // The entry and the icon are written before the install, so it meets them as existing
        // files. From the second case on the previous uninstall has removed the root, and the
        // install starts from nothing.
        writeFile(menuEntry(), c.entry, kPlain);
        writeFile(icon(), "the icon it shows", kPlain);
        m_report.clear();
        ASSERT_EQ(install(unpack(7), 7), std::nullopt) << c.name;
        if (!c.atInstall.isEmpty()) {
            EXPECT_EQ(readAll(menuEntry()), c.entry) << c.name;
            EXPECT_EQ(readAll(icon()), "the icon it shows") << c.name;
            EXPECT_TRUE(m_report.contains(c.atInstall + menuEntry())) << c.name << "\n"
                                                                      << m_report.toStdString();
            // The report must not claim the menu entry as its own when it has left it alone.
            EXPECT_FALSE(m_report.contains(QStringLiteral("in the applications menu as Murlowe"))) << c.name;
        }
        // Written again because the install may have replaced them, which is not checked where
        // atInstall is empty; the uninstall then starts from the same files in each case.
        writeFile(menuEntry(), c.entry, kPlain);
        writeFile(icon(), "the icon it shows", kPlain);
        m_report.clear();
        ASSERT_EQ(uninstall(), std::nullopt) << c.name;
        EXPECT_EQ(readAll(menuEntry()), c.entry) << c.name;
        // The icon's text differs from the source icon, so this also shows that it was not swapped
        // for ours. It stays because the remaining menu entry may still show it.
        EXPECT_EQ(readAll(icon()), "the icon it shows") << c.name;
        for (const QString& said : {c.atUninstall + menuEntry(),
                                    QStringLiteral("left as it is, for the menu entry above: ") + icon()})
            EXPECT_TRUE(m_report.contains(said + u'\n')) << c.name << "\n" << m_report.toStdString();
    }
}

// The launcher's folder is the user's: a file there named like the link's pending copy is theirs.
TEST_F(UserInstallationTest, InstallKeepsTheUsersFileNamedLikeThePendingLauncher)
{
    writeFile(path(QStringLiteral(".local/bin/murlowe.new")), "mine", kExecutable);
    ASSERT_EQ(install(unpack(7), 7), std::nullopt) << m_report.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral(".local/bin/murlowe.new"))), "mine");
    // Besides the user's file there is only the launcher, so the install went through and left no
    // temporary name of its own behind.
    EXPECT_EQ(QDir(path(QStringLiteral(".local/bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"murlowe", "murlowe.new"}));
}

} // namespace
