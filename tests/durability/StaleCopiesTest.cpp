#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/platform/AbandonedLock.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "Murlowe/platform/TaggedSaveFile.h"
#include "tests/durability/StoreScript.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

void plant(const QString& path, const QByteArray& bytes = "[]")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A name of our form whose check letters do not fit it: made by someone else.
QString forgedCopyName(const QString& path)
{
    const QString ours = TaggedSaveFile::copyName(path);
    return ours.chopped(1) + (ours.endsWith(u'a') ? u'b' : u'a');
}

// A write killed before its rename leaves its complete copy, "<name>.murlowe-copy.<letters>", for
// good; loading the store removes such copies and only those: the user's own files beside it, however
// they are named, stay, and so do an earlier build's copies ("<name>.murlowe-XXXXXX"), which no one can
// tell from a user's "<name>.murlowe-backup".
TEST(StaleCopies, EveryStoreRemovesItsLeftoverCopiesWhenItLoads)
{
    const QStringList theirs{".a1B2c3",
                             ".backup",
                             ".2024q1",
                             ".bak",
                             ".corrupt-20260101-000000",
                             ".murlowe-backup",
                             ".murlowe-2024q1",
                             ".murlowe-backup1",
                             ".murlowe-a1B2",
                             ".murlowe-a1B2c3",
                             ".murlowe-copy.backup"};
    for (const StoreScript::Named& store : StoreScript::stores()) {
        if (store.store == StoreScript::Store::desktop)
            continue;
        PrivateHome home;
        ASSERT_TRUE(ConfigStore::ensureDirectory());
        const QDir folder(ConfigStore::directory());
        const QStringList files{"config.json", "user.json", "history.json", "glossary.json",
                                "glossary_outbox.json"};
        QMap<QString, QString> ours;
        QMap<QString, QString> forged;
        for (const QString& name : files) {
            ours[name] = QFileInfo(TaggedSaveFile::copyName(folder.filePath(name))).fileName();
            forged[name] = QFileInfo(forgedCopyName(folder.filePath(name))).fileName();
            plant(folder.filePath(ours[name]), "[\"an old copy\"]");
            plant(folder.filePath(forged[name]));
            for (const QString& suffix : theirs)
                plant(folder.filePath(name + suffix));
        }
        StoreScript::loaded(store.store);
        const QStringList left = filesIn(folder.path());
        QStringList removed;
        for (const QString& name : files) {
            if (!left.contains(ours[name]))
                removed.append(name);
            EXPECT_TRUE(left.contains(forged[name])) << store.name << ": " << forged[name].toStdString();
            for (const QString& suffix : theirs)
                EXPECT_TRUE(left.contains(name + suffix))
                    << store.name << ": " << (name + suffix).toStdString();
        }
        const QStringList own = store.store == StoreScript::Store::glossary
                                    ? QStringList{"glossary.json", "glossary_outbox.json"}
                                    : QStringList{files.at(static_cast<int>(store.store))};
        EXPECT_EQ(removed, own) << store.name;
    }
}

TEST(StaleCopies, ClearingHistoryOrTheUserLeavesNoCopyOfWhatWasCleared)
{
    PrivateHome home;
    ASSERT_TRUE(ConfigStore::ensureDirectory());
    const QDir folder(ConfigStore::directory());
    DictationStore history(folder.filePath("history.json"));
    history.record(QStringLiteral("a dictation"), 1.0);
    plant(TaggedSaveFile::copyName(folder.filePath("history.json")), "[{\"text\":\"a dictation\"}]");
    plant(TaggedSaveFile::copyName(folder.filePath("user.json")), "{}");
    history.clearAll();
    UserStore::clear();
    EXPECT_EQ(filesIn(folder.path()), QStringList{"history.json"});
}

// A kill while the settings were being written can leave their lock file empty (created, its owner
// not yet written into it) and the lock of its removal. Nobody holds them: the next start clears
// them at once instead of waiting for them to count as stale.
TEST(StaleCopies, SettingsStartAtOnceAfterAKillLeftTheirLocksBehind)
{
    PrivateHome home;
    const QString folder = home.path(QStringLiteral("config/Murlowe"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/defaults.ini");
    plant(path, "[General]\nkept=1\n");
    plant(path + QStringLiteral(".lock"), "");
    plant(path + QStringLiteral(".lock.rmlock"), "");
    // QSettings' own temporary copy cannot be told from the user's: it stays.
    plant(path + QStringLiteral(".backup"), "[General]\nkept=0\n");

    std::atomic<bool> written = false;
    std::thread start([&] {
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("written"), true);
        written = true;
    });
    const bool atOnce = QTest::qWaitFor([&] { return written.load(); }, 10'000);
    start.join();
    EXPECT_TRUE(atOnce) << "the first write waited for the abandoned lock to grow stale";
    EXPECT_EQ(filesIn(folder), (QStringList{"defaults.ini", "defaults.ini.backup"}));
    const UserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("kept")));
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("written")));
}

// A lock whose holder lives is never taken from it, whatever its file says.
TEST(StaleCopies, ALockALiveProcessHoldsStays)
{
    PrivateHome home;
    const QString path = home.path(QStringLiteral("defaults.ini.lock"));
    QLockFile held(path);
    ASSERT_TRUE(held.tryLock());
    AbandonedLock::clear(path);
    EXPECT_TRUE(QFile::exists(path));
    held.unlock();
    plant(path, "");
    AbandonedLock::clear(path);
    EXPECT_FALSE(QFile::exists(path));
}

// The desktop's folders are shared with every other program: a start removes the copies our own
// writes left and nothing of anyone else's, nor the user's copies of our files.
TEST(StaleCopies, TheStartRemovesOurLeftoverDesktopFilesAndNoOneElses)
{
    PrivateHome home;
    const QString config = home.path(QStringLiteral("config"));
    const QString data = home.path(QStringLiteral("data"));
    const QString icons = data + QStringLiteral("/icons/hicolor/512x512/apps");
    for (const QString& folder :
         {config + QStringLiteral("/autostart"), data + QStringLiteral("/applications"), icons})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList ours{TaggedSaveFile::copyName(config + QStringLiteral("/autostart/murlowe.desktop")),
                           TaggedSaveFile::copyName(data + QStringLiteral("/applications/murlowe.desktop")),
                           TaggedSaveFile::copyName(icons + QStringLiteral("/murlowe.png")),
                           TaggedSaveFile::copyName(config + QStringLiteral("/mimeapps.list"))};
    const QStringList theirs{config + QStringLiteral("/mimeapps.list.Jk34Lm"),
                             forgedCopyName(config + QStringLiteral("/mimeapps.list")),
                             config + QStringLiteral("/mimeapps.list.murlowe-Df12Gh"),
                             config + QStringLiteral("/mimeapps.list.bak"),
                             config + QStringLiteral("/mimeapps.list.murlowe-2024q1"),
                             data + QStringLiteral("/applications/murlowe.desktop.murlowe-backup"),
                             config + QStringLiteral("/autostart/murlowe.desktop.Ab12Cd"),
                             config + QStringLiteral("/autostart/murlowe.desktop.backup"),
                             data + QStringLiteral("/applications/murlowe.desktop.Zx56Cv"),
                             icons + QStringLiteral("/murlowe.png.backup"),
                             config + QStringLiteral("/autostart/other.desktop.Nb56Vc"),
                             data + QStringLiteral("/applications/other.desktop.Xc78Zq"),
                             data + QStringLiteral("/applications/mimeapps.list.Wq12Er")};
    for (const QString& path : ours + theirs)
        plant(path, "[Desktop Entry]\n");
    const QString icon = home.path(QStringLiteral("icon.png"));
    plant(icon, "\x89PNG stand-in icon");

    // What a start does with them: the launch-at-login setting reads the autostart entry, and the
    // program's menu entry and handlers are brought up to date.
    const XdgAutostart autostart(config + QStringLiteral("/autostart/murlowe.desktop"),
                                 QCoreApplication::applicationFilePath());
    EXPECT_EQ(autostart.status(), Autostart::Status::NotRegistered);
    const DesktopIntegration::Outcome outcome = DesktopIntegration({QCoreApplication::applicationFilePath(),
                                                                    {},
                                                                    {QStringLiteral("murlowe")},
                                                                    icon,
                                                                    data,
                                                                    {},
                                                                    config})
                                                    .update();
    EXPECT_FALSE(outcome.failure);

    for (const QString& path : ours)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : theirs)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

} // namespace
