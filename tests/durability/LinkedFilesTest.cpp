/*
 * Checks what saving does when the path to be written is a symbolic link. Stores and the MIME-apps
 * list must be written in the file at the end of the chain, while the icon and the login entry
 * must be left alone. Both tests build their links in a private home, run the real writers, then
 * look at two things: whether each link is still a link, and what the file behind it holds.
 */
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "tests/durability/StoreScript.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty. The callers compare with non-empty bytes, so a
// missing file still fails them.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing folders and replaces earlier content. A failed ASSERT leaves only this helper;
// the calling test runs on.
void plant(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// `path` → `first` (a relative link) → `last` (an absolute one).
void chain(const QString& path, const QString& first, const QString& last)
{
    // The folder of `last` is not created here: it must exist already or be the same as that of
    // `first`. `last` itself may be missing, which leaves the chain dangling.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QDir().mkpath(QFileInfo(first).absolutePath());
    ASSERT_TRUE(QFile::link(last, first));
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so the target is worked out from there: config/mimeapps.list gets
    // "../dotfiles/mimeapps.list".
    ASSERT_TRUE(QFile::link(QFileInfo(path).absoluteDir().relativeFilePath(first), path));
}

// A store the user keeps in a file of theirs behind a chain of links ("history.json → a → b") is
// saved into the file at the chain's end, again and again; the links stay links.
TEST(LinkedFiles, AStoreBehindAChainOfLinksIsSavedAtItsEnd)
{
    const struct {
        StoreScript::Store store;
        const char* file;
    } stores[] = {{StoreScript::Store::config, "config.json"},
                  {StoreScript::Store::user, "user.json"},
                  {StoreScript::Store::history, "history.json"},
                  {StoreScript::Store::glossary, "glossary.json"}};
    for (const auto& store : stores) {
        SCOPED_TRACE(store.file);
        PrivateHome home;
        const QString path = QDir(ConfigStore::directory()).filePath(QString::fromLatin1(store.file));
        const QString first = home.path(QStringLiteral("synced/a"));
        const QString last = home.path(QStringLiteral("synced/b"));
        // Nothing has been put at synced/b, so the first save has to create the file through
        // dangling links.
        chain(path, first, last);
        {
            StoreScript::Saver saver(store.store);
            saver.step(1);
            // The second save shows that the first left the chain usable.
            saver.step(2);
        }
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo(first).isSymLink()) << "the link in the middle was replaced by a file";
        // isFile() follows links, so isSymLink() is needed to show that the end is a real file.
        EXPECT_TRUE(QFileInfo(last).isFile() && !QFileInfo(last).isSymLink());
        EXPECT_EQ(StoreScript::loaded(store.store), StoreScript::expected(store.store, 2));
    }
}

// Links at the desktop's files lead to the user's own: a picture at the icon's place and a login
// entry of theirs are never written through, and stay links. The MIME-apps list, which every program
// edits, is written in the file at the end of its chain.
TEST(LinkedFiles, TheDesktopFilesAreNotWrittenThroughTheUsersLinks)
{
    PrivateHome home;
    const QString config = home.path(QStringLiteral("config"));
    const QString data = home.path(QStringLiteral("data"));
    const QString icon = data + QStringLiteral("/icons/hicolor/512x512/apps/murlowe.png");
    const QString autostart = config + QStringLiteral("/autostart/murlowe.desktop");
    const QString picture = home.path(QStringLiteral("Pictures/my-murlowe.png"));
    const QString loginEntry = home.path(QStringLiteral("dotfiles/murlowe.desktop"));
    const QByteArray userEntry = "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\nHidden=true\n";
    plant(picture, "the user's own picture");
    plant(loginEntry, userEntry);
    // These bytes differ from the picture's, so an icon written through the link would show in the
    // picture's content below.
    plant(home.path(QStringLiteral("icon.png")), "\x89PNG stand-in icon");
    QDir().mkpath(QFileInfo(icon).absolutePath());
    QDir().mkpath(QFileInfo(autostart).absolutePath());
    ASSERT_TRUE(QFile::link(picture, icon));
    ASSERT_TRUE(QFile::link(loginEntry, autostart));
    const QString mimeApps = config + QStringLiteral("/mimeapps.list");
    const QString mimeFirst = home.path(QStringLiteral("dotfiles/mimeapps.list"));
    const QString mimeLast = home.path(QStringLiteral("dotfiles/real/mimeapps.list"));
    plant(mimeLast, "[Default Applications]\ntext/html=browser.desktop\n");
    // Comes after the list is planted, because planting creates dotfiles/real, which chain() does
    // not.
    chain(mimeApps, mimeFirst, mimeLast);

    XdgAutostart autostartItem(autostart, QCoreApplication::applicationFilePath());
    QString why;
    // Registration has to report failure here, not just leave the entry as it was.
    EXPECT_FALSE(autostartItem.registerItem(&why));
    const DesktopIntegration::Outcome outcome = DesktopIntegration({QCoreApplication::applicationFilePath(),
                                                                    {},
                                                                    {QStringLiteral("murlowe")},
                                                                    home.path(QStringLiteral("icon.png")),
                                                                    data,
                                                                    {},
                                                                    config})
                                                    .update();
    // The linked icon does not stop the rest: the same update() still writes the menu entry and
    // the MIME-apps list.
    EXPECT_TRUE(outcome.entryChanged);
    EXPECT_FALSE(outcome.iconChanged);

    EXPECT_EQ(readAll(picture), "the user's own picture");
    EXPECT_TRUE(QFileInfo(icon).isSymLink());
    EXPECT_EQ(readAll(loginEntry), userEntry);
    EXPECT_TRUE(QFileInfo(autostart).isSymLink());
    EXPECT_TRUE(QFileInfo(mimeApps).isSymLink() && QFileInfo(mimeFirst).isSymLink());
    // The whole file is compared: the user's text/html line stays, and the handler for the
    // "murlowe" scheme passed above joins the same section.
    EXPECT_EQ(
        readAll(mimeLast),
        "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/murlowe=murlowe.desktop\n");
}

} // namespace
