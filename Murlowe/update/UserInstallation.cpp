/*
 * Moves an unpacked release into the per-user installation and takes it out again. Installing
 * places the build first, then points the launcher at it, then writes the desktop entry, so each
 * later step names a path that an earlier one put in place. Uninstalling goes the other way:
 * entries, launcher, builds, and the root folder last. Both stop at the first failure, leave what
 * was already done as it is, and tell their progress through the caller's stream. No state is kept
 * between calls; the paths come from the settings and the disk is looked at afresh.
 */
#include "Murlowe/update/UserInstallation.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/TaggedSaveFile.h"
#include "Murlowe/update/InstallLayout.h"
#include "Murlowe/update/UpdateInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Used both to recognise an unpacked release and to build the path through "current", so an
// installed build has to have the same shape as the unpacked one.
const QString kProgramFolder = QStringLiteral("bin");

// Resolves links, so that two spellings of one folder compare equal. A path that does not exist
// gives an empty string, so two missing paths also compare equal; callers have to rule that out.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// exists() follows a link and is false when its target is gone, so the link itself is asked about
// as well. Without that, a dangling link would pass for an empty place.
bool isThere(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

// A link goes as a link; a folder with everything in it, the links inside it as links.
bool removeWithoutFollowing(const QString& path)
{
    const QFileInfo info(path);
    // isDir() is also true for a link to a folder. The second test sends such a link to
    // QFile::remove(), which takes away the link and leaves the folder it leads to.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Why the desktop entry, its icon or the link handlers could not be put in place or taken away.
QString desktopFailureText(const DesktopIntegration::Failure& failure)
{
    using Kind = DesktopIntegration::Failure::Kind;
    switch (failure.kind) {
    case Kind::cannotCreate:
        return L(QStringLiteral("install.cannot_create"), failure.subject);
    case Kind::cannotWrite:
        return L(QStringLiteral("install.cannot_write"), failure.subject);
    case Kind::cannotRemove:
        return L(QStringLiteral("uninstall.cannot_remove"), failure.subject);
    case Kind::templateMissing:
        return L(QStringLiteral("install.template_missing"), failure.subject);
    case Kind::iconUnreadable:
        return L(QStringLiteral("install.icon_unreadable"), failure.subject);
    }
    // Reached only by a value that no case lists. The switch has no default label, so a compiler
    // can warn when a kind is added without a text.
    return failure.subject;
}

} // namespace

UserInstallation::UserInstallation(Settings settings) : m_settings(std::move(settings)) {}

UserInstallation::Settings UserInstallation::forThisUser(qint64 build)
{
    const QString home = QDir::homePath();
    Settings settings;
    settings.program = QCoreApplication::applicationFilePath();
    settings.build = build;
    settings.root = home + QStringLiteral("/.local/lib/murlowe");
    settings.binFolder = home + QStringLiteral("/.local/bin");
    settings.searchPath = qEnvironmentVariable("PATH");
    // The running program would name itself; the desktop must start the installation's.
    settings.desktop = DesktopIntegration::sessionSettings({QStringLiteral("murlowe")},
                                                           QStringLiteral(":/images/murlowe.png"));
    return settings;
}

// The path leads through the "current" link and not through a numbered build, so whatever stores
// it stays right when "current" is switched. For the program "/tmp/m/bin/murlowe" it is
// "<root>/current/bin/murlowe".
QString UserInstallation::installedProgram() const
{
    return m_settings.root + QStringLiteral("/current/") + kProgramFolder + u'/' +
           QFileInfo(m_settings.program).fileName();
}

// Takes the file name of the running executable, so `run` and `uninstall` mean the same launcher
// only when both are started under the same name.
QString UserInstallation::launcherPath() const
{
    return m_settings.binFolder + u'/' + QFileInfo(m_settings.program).fileName();
}

std::optional<QString> UserInstallation::run(QTextStream& report) const
{
    // A program of that name the user put there is theirs; only a link is ever replaced. Checked
    // first, so that a refusal installs nothing.
    const QFileInfo launcher(launcherPath());
    // A dangling link makes exists() false and a working link fails the second test, so both pass
    // here and are replaced later by linkLauncher().
    if (launcher.exists() && !launcher.isSymLink())
        return L(QStringLiteral("install.launcher_not_link"), launcherPath());
    // Has to come before the launcher and the entry, since both lead through "current"; the other
    // way round, a failed copy could leave them starting nothing.
    if (std::optional<QString> failure = placeBuild(report))
        return failure;
    if (std::optional<QString> failure = linkLauncher())
        return failure;
    report << L(QStringLiteral("install.starts_with"), launcherPath()) << '\n';

    const DesktopIntegration desktop(installedDesktop());
    const DesktopIntegration::Outcome outcome = desktop.update();
    if (outcome.failure)
        return L(QStringLiteral("install.desktop_failed"), desktopFailureText(*outcome.failure));
    using Owner = DesktopIntegration::Owner;
    // An edited or foreign entry is not a failure: the installation stands, and the report names
    // the entry's path instead of saying that the program is in the menu.
    const bool inMenu = outcome.entryOwner == Owner::ours || outcome.entryOwner == Owner::none;
    if (inMenu)
        report << L(QStringLiteral("install.in_menu")) << '\n';
    else
        report << L(outcome.entryOwner == Owner::changed ? QStringLiteral("install.menu_changed")
                                                         : QStringLiteral("install.menu_theirs"),
                    desktop.userEntryPath())
               << '\n';
    // Whole entries are compared as text: "/usr/bin:/home/u/.local/bin" splits into two, and the
    // second one matches. A missing entry only adds a hint, worded differently when there is no
    // menu entry to rely on either.
    if (!m_settings.searchPath.split(u':').contains(m_settings.binFolder))
        report << L(inMenu ? QStringLiteral("install.not_on_path")
                           : QStringLiteral("install.not_on_path_no_menu"),
                    m_settings.binFolder)
               << '\n';
    return std::nullopt;
}

// Looks only at the name of the folder holding the program: "/tmp/m/bin/murlowe" passes and
// "/tmp/m/murlowe" does not.
bool UserInstallation::isUnpackedRelease(const QString& program)
{
    return QFileInfo(program).dir().dirName() == kProgramFolder;
}

DesktopIntegration::Settings UserInstallation::installedDesktop() const
{
    // Changes a copy. A DesktopIntegration made straight from m_settings.desktop would lack the
    // installation's program, so the methods here build theirs from this result.
    DesktopIntegration::Settings desktop = m_settings.desktop;
    desktop.program = installedProgram();
    return desktop;
}

// Returns nothing both after a fresh install and when the build was already there, so in either
// case `run` goes on to renew the launcher and the desktop entry.
std::optional<QString> UserInstallation::placeBuild(QTextStream& report) const
{
    const QFileInfo program(m_settings.program);
    if (!isUnpackedRelease(m_settings.program))
        return L(QStringLiteral("install.not_unpacked"), m_settings.program);
    // Goes up two levels: "/tmp/m/bin/murlowe" gives "/tmp/m/bin" and then "/tmp/m", the folder to
    // be copied.
    const QString buildFolder = QFileInfo(program.absolutePath()).absolutePath();
    const InstallLayout layout{m_settings.root, kProgramFolder + u'/' + program.fileName()};
    const QString target = layout.versionFolder(m_settings.build);

    // Run again from the installation, or from a second copy of the installed build: nothing to copy.
    if (canonical(buildFolder) == canonical(target) ||
        (QFileInfo::exists(target) && canonical(layout.currentLink()) == canonical(target))) {
        // The exists() test above keeps a missing target and a missing "current" from matching as
        // two empty strings. A target that exists while "current" leads elsewhere does not end
        // here either: it is staged and installed again, which also switches "current".
        report << L(QStringLiteral("install.installed_already"), m_settings.build, target) << '\n';
        return std::nullopt;
    }
    if (!QDir().mkpath(layout.versionsFolder()))
        return L(QStringLiteral("install.cannot_create"), layout.versionsFolder());
    // Staging has to succeed before install() is called. A failure of either one clears the
    // staging folder, so no half-made copy is left behind.
    if (std::optional<QString> failure = UpdateInstaller::stageFolder(layout, buildFolder)) {
        UpdateInstaller::clearStaging(layout);
        return failure;
    }
    // No build counts as running here, so builds installed before stay beside this one.
    if (std::optional<QString> failure = UpdateInstaller::install(layout, m_settings.build, 0)) {
        UpdateInstaller::clearStaging(layout);
        return failure;
    }
    report << L(QStringLiteral("install.installed"), m_settings.build, target) << '\n';
    return std::nullopt;
}

std::optional<QString> UserInstallation::linkLauncher() const
{
    const QString launcher = launcherPath();
    // Also succeeds when the folder is already there; missing parents are made with it.
    if (!QDir().mkpath(m_settings.binFolder))
        return L(QStringLiteral("install.cannot_create"), m_settings.binFolder);
    // The folder is the user's: the pending link is named in our own form, and what an install
    // killed before its rename left goes only when it is ours.
    TaggedSaveFile::removeLeftovers(launcher);
    removeEarlierPendingLink();
    const QString pending = TaggedSaveFile::copyName(launcher);
    // symlink() fails if the name is taken, so it cannot replace a launcher by itself. The link is
    // made under the pending name and rename() then puts it over the old one in a single step, so
    // the launcher's name is never without a link in between.
    if (::symlink(QFile::encodeName(installedProgram()).constData(),
                  QFile::encodeName(pending).constData()) != 0 ||
        ::rename(QFile::encodeName(pending).constData(), QFile::encodeName(launcher).constData()) != 0) {
        // The text is made before the pending link is removed, because the removal may overwrite
        // errno.
        const QString failure =
            L(QStringLiteral("install.cannot_link"), launcher, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(pending);
        return failure;
    }
    return std::nullopt;
}

void UserInstallation::removeEarlierPendingLink() const
{
    // Earlier builds named it "<launcher>.murlowe-new": ours only while it is the link they made.
    const QString earlier = launcherPath() + QStringLiteral(".murlowe-new");
    const QFileInfo info(earlier);
    if (info.isSymLink() && info.symLinkTarget() == installedProgram())
        QFile::remove(earlier);
}

QString UserInstallation::autostartEntryPath() const
{
    return XdgAutostart::entryPath(m_settings.desktop.configHome);
}

std::optional<QString> UserInstallation::uninstall(QTextStream& report) const
{
    // Whatever a link leads to was not made here.
    if (QFileInfo(m_settings.root).isSymLink())
        return L(QStringLiteral("uninstall.root_is_link"), m_settings.root);
    bool removedAny = false;
    // Both lambdas write a line, but only this one sets the flag, so a run that merely kept things
    // still ends with the "nothing" line.
    const auto removed = [&](const QString& path) {
        report << L(QStringLiteral("uninstall.removed"), path) << '\n';
        removedAny = true;
    };
    const auto kept = [&](const QString& path) {
        report << L(QStringLiteral("uninstall.kept"), path) << '\n';
    };

    // The entries first: they are known for ours by the program they start, which is still there.
    if (std::optional<QString> failure = removeAutostartEntry(report, removed, kept))
        return failure;
    if (std::optional<QString> failure = removeMenuEntry(report, removed, kept))
        return failure;

    const QFileInfo launcher(launcherPath());
    // The slash at the end matters: without it a link into "<root>2/bin" would count as ours. The
    // target's path is compared as text, so a link whose build is already gone is still
    // recognised.
    if (launcher.isSymLink() && launcher.symLinkTarget().startsWith(m_settings.root + u'/')) {
        if (!QFile::remove(launcherPath()))
            return L(QStringLiteral("uninstall.cannot_remove"), launcherPath());
        removed(launcherPath());
    } else if (isThere(launcher)) {
        kept(launcherPath());
    }

    // Comes after the entries and the launcher, so a failure in one of those steps returns with
    // the builds still whole.
    if (std::optional<QString> failure = removeBuilds())
        return failure;
    // Only empty: what else someone put there stays with it.
    if (isThere(QFileInfo(m_settings.root))) {
        if (QDir().rmdir(m_settings.root))
            removed(m_settings.root);
        else
            kept(m_settings.root);
    }
    if (!removedAny)
        report << L(QStringLiteral("uninstall.nothing")) << '\n';
    report << L(QStringLiteral("uninstall.data_kept")) << '\n';
    return std::nullopt;
}

// Two questions decide: does the entry start a program inside this root, and is its text as
// Murlowe writes it? Both yes and a plain file: removed. Ours but edited or linked: kept as
// changed. Unedited but for another program: kept as another copy's. Neither: kept as a
// stranger's. Only a failed removal counts as a failure.
std::optional<QString> UserInstallation::removeAutostartEntry(QTextStream& report, const Said& removed,
                                                              const Said& kept) const
{
    const QString autostart = autostartEntryPath();
    const QFileInfo info(autostart);
    if (!isThere(info))
        return std::nullopt;
    // A file that cannot be opened counts as not written by Murlowe, and so it stays.
    QFile entry(autostart);
    const bool asWritten =
        entry.open(QIODevice::ReadOnly) && XdgAutostart::isWrittenHere(QString::fromUtf8(entry.readAll()));
    const bool forThisInstall =
        DesktopIntegration::isInside(DesktopIntegration::entryProgram(autostart), m_settings.root);
    // Ours only as a file Murlowe wrote, unchanged: one the user edited or linked there stays, named.
    if (forThisInstall && asWritten && !info.isSymLink()) {
        if (!QFile::remove(autostart))
            return L(QStringLiteral("uninstall.cannot_remove"), autostart);
        removed(autostart);
    } else if (forThisInstall) {
        report << L(QStringLiteral("uninstall.kept_changed"), autostart) << '\n';
    } else if (asWritten) {
        // The login entry of another copy, such as the package manager's, is Murlowe's all the same.
        report << L(QStringLiteral("uninstall.kept_other_copy"), DesktopIntegration::entryCommand(autostart),
                    autostart)
               << '\n';
    } else {
        kept(autostart);
    }
    return std::nullopt;
}

std::optional<QString> UserInstallation::removeMenuEntry(QTextStream& report, const Said& removed,
                                                         const Said& kept) const
{
    const DesktopIntegration desktop(installedDesktop());
    // The root is passed along so that only an entry starting a program of this installation goes.
    // What happened comes back in two flags, one for the entry and one for the icon, as either can
    // change without the other.
    const DesktopIntegration::Outcome outcome = desktop.removeFor(m_settings.root);
    if (outcome.failure)
        return desktopFailureText(*outcome.failure);
    const QString entry = desktop.userEntryPath();
    if (outcome.entryChanged)
        removed(entry);
    if (outcome.iconChanged)
        removed(desktop.iconPath());
    if (outcome.entryChanged) {
        // A link at the icon's place leads to a picture of the user's.
        if (isThere(QFileInfo(desktop.iconPath())))
            kept(desktop.iconPath());
        return std::nullopt;
    }
    switch (outcome.entryOwner) {
    case DesktopIntegration::Owner::none:
        return std::nullopt;
    // The entry is Murlowe's but was not removed, so it starts a program outside this root; the
    // report names its command so the user can tell which copy it belongs to.
    case DesktopIntegration::Owner::ours:
        report << L(QStringLiteral("uninstall.kept_other_copy"), DesktopIntegration::entryCommand(entry),
                    entry)
               << '\n';
        break;
    case DesktopIntegration::Owner::changed:
        report << L(QStringLiteral("uninstall.kept_changed"), entry) << '\n';
        break;
    case DesktopIntegration::Owner::theirs:
        kept(entry);
        break;
    }
    // Reached only when an entry stayed, and that entry may still show the icon, so the icon is
    // named too.
    if (isThere(QFileInfo(desktop.iconPath())))
        report << L(QStringLiteral("uninstall.kept_icon"), desktop.iconPath()) << '\n';
    return std::nullopt;
}

std::optional<QString> UserInstallation::removeBuilds() const
{
    const InstallLayout layout{m_settings.root, QString()};
    for (const QString& path : {layout.currentLink(), layout.pendingCurrentLink(), layout.versionsFolder(),
                                layout.stagingFolder()}) {
        // The path is asked about first, because removing something that is not there would be
        // reported as a failure. "current" goes before the versions folder, so a removal that
        // breaks off does not leave it leading to a deleted build.
        if (isThere(QFileInfo(path)) && !removeWithoutFollowing(path))
            return L(QStringLiteral("uninstall.cannot_remove"), path);
    }
    return std::nullopt;
}
