#include "Murlowe/update/UserInstallation.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Autostart.h"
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

const QString kProgramFolder = QStringLiteral("bin");

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isThere(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

// A link goes as a link; a folder with everything in it, the links inside it as links.
bool removeWithoutFollowing(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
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

QString UserInstallation::installedProgram() const
{
    return m_settings.root + QStringLiteral("/current/") + kProgramFolder + u'/' +
           QFileInfo(m_settings.program).fileName();
}

QString UserInstallation::launcherPath() const
{
    return m_settings.binFolder + u'/' + QFileInfo(m_settings.program).fileName();
}

std::optional<QString> UserInstallation::run(QTextStream& report) const
{
    // A program of that name the user put there is theirs; only a link is ever replaced. Checked
    // first, so that a refusal installs nothing.
    const QFileInfo launcher(launcherPath());
    if (launcher.exists() && !launcher.isSymLink())
        return QStringLiteral("%1 exists and is not a link; move it away and install again")
            .arg(launcherPath());
    if (std::optional<QString> failure = placeBuild(report))
        return failure;
    if (std::optional<QString> failure = linkLauncher())
        return failure;
    report << L(QStringLiteral("install.starts_with"), launcherPath()) << '\n';

    const DesktopIntegration desktop(installedDesktop());
    const DesktopIntegration::Outcome outcome = desktop.update();
    if (!outcome.error.isEmpty())
        return QStringLiteral("the desktop entry could not be written: ") + outcome.error;
    using Owner = DesktopIntegration::Owner;
    const bool inMenu = outcome.entryOwner == Owner::ours || outcome.entryOwner == Owner::none;
    if (inMenu)
        report << L(QStringLiteral("install.in_menu")) << '\n';
    else
        report << L(outcome.entryOwner == Owner::changed ? QStringLiteral("install.menu_changed")
                                                         : QStringLiteral("install.menu_theirs"),
                    desktop.userEntryPath())
               << '\n';
    if (!m_settings.searchPath.split(u':').contains(m_settings.binFolder))
        report << L(inMenu ? QStringLiteral("install.not_on_path")
                           : QStringLiteral("install.not_on_path_no_menu"),
                    m_settings.binFolder)
               << '\n';
    return std::nullopt;
}

bool UserInstallation::isUnpackedRelease(const QString& program)
{
    return QFileInfo(program).dir().dirName() == kProgramFolder;
}

DesktopIntegration::Settings UserInstallation::installedDesktop() const
{
    DesktopIntegration::Settings desktop = m_settings.desktop;
    desktop.program = installedProgram();
    return desktop;
}

std::optional<QString> UserInstallation::placeBuild(QTextStream& report) const
{
    const QFileInfo program(m_settings.program);
    if (!isUnpackedRelease(m_settings.program))
        return QStringLiteral("%1 is not the program of an unpacked release").arg(m_settings.program);
    const QString buildFolder = QFileInfo(program.absolutePath()).absolutePath();
    const InstallLayout layout{m_settings.root, kProgramFolder + u'/' + program.fileName()};
    const QString target = layout.versionFolder(m_settings.build);

    // Run again from the installation, or from a second copy of the installed build: nothing to copy.
    if (canonical(buildFolder) == canonical(target) ||
        (QFileInfo::exists(target) && canonical(layout.currentLink()) == canonical(target))) {
        report << L(QStringLiteral("install.installed_already"), m_settings.build, target) << '\n';
        return std::nullopt;
    }
    if (!QDir().mkpath(layout.versionsFolder()))
        return QStringLiteral("cannot create %1").arg(layout.versionsFolder());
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
    if (!QDir().mkpath(m_settings.binFolder))
        return QStringLiteral("cannot create %1").arg(m_settings.binFolder);
    // Named with our tag: the folder is the user's, and a "murlowe.new" there may be theirs.
    const QString pending = launcher + QStringLiteral(".murlowe-new");
    QFile::remove(pending);
    if (::symlink(QFile::encodeName(installedProgram()).constData(),
                  QFile::encodeName(pending).constData()) != 0 ||
        ::rename(QFile::encodeName(pending).constData(), QFile::encodeName(launcher).constData()) != 0) {
        const QString failure =
            QStringLiteral("cannot link %1: %2").arg(launcher, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(pending);
        return failure;
    }
    return std::nullopt;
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
    const auto removed = [&](const QString& path) {
        report << L(QStringLiteral("uninstall.removed"), path) << '\n';
        removedAny = true;
    };
    const auto kept = [&](const QString& path) {
        report << L(QStringLiteral("uninstall.kept"), path) << '\n';
    };

    // The entries first: they are known for ours by the program they start, which is still there.
    const QString autostart = autostartEntryPath();
    if (DesktopIntegration::isInside(DesktopIntegration::entryProgram(autostart), m_settings.root)) {
        if (!QFile::remove(autostart))
            return L(QStringLiteral("uninstall.cannot_remove"), autostart);
        removed(autostart);
    } else if (isThere(QFileInfo(autostart))) {
        // The login entry of another copy, such as the package manager's, is Murlowe's all the same.
        QFile entry(autostart);
        if (entry.open(QIODevice::ReadOnly) &&
            XdgAutostart::isWrittenHere(QString::fromUtf8(entry.readAll())))
            report << L(QStringLiteral("uninstall.kept_other_copy"),
                        DesktopIntegration::entryCommand(autostart), autostart)
                   << '\n';
        else
            kept(autostart);
    }
    if (std::optional<QString> failure = removeMenuEntry(report, removed, kept))
        return failure;

    const QFileInfo launcher(launcherPath());
    if (launcher.isSymLink() && launcher.symLinkTarget().startsWith(m_settings.root + u'/')) {
        if (!QFile::remove(launcherPath()))
            return L(QStringLiteral("uninstall.cannot_remove"), launcherPath());
        removed(launcherPath());
    } else if (isThere(launcher)) {
        kept(launcherPath());
    }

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

std::optional<QString> UserInstallation::removeMenuEntry(QTextStream& report, const Said& removed,
                                                         const Said& kept) const
{
    const DesktopIntegration desktop(installedDesktop());
    const DesktopIntegration::Outcome outcome = desktop.removeFor(m_settings.root);
    if (!outcome.error.isEmpty())
        return outcome.error;
    const QString entry = desktop.userEntryPath();
    if (outcome.entryChanged)
        removed(entry);
    if (outcome.iconChanged)
        removed(desktop.iconPath());
    if (outcome.entryChanged)
        return std::nullopt;
    switch (outcome.entryOwner) {
    case DesktopIntegration::Owner::none:
        return std::nullopt;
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
    if (isThere(QFileInfo(desktop.iconPath())))
        report << L(QStringLiteral("uninstall.kept_icon"), desktop.iconPath()) << '\n';
    return std::nullopt;
}

std::optional<QString> UserInstallation::removeBuilds() const
{
    const InstallLayout layout{m_settings.root, QString()};
    for (const QString& path : {layout.currentLink(), layout.pendingCurrentLink(), layout.versionsFolder(),
                                layout.stagingFolder()}) {
        if (isThere(QFileInfo(path)) && !removeWithoutFollowing(path))
            return L(QStringLiteral("uninstall.cannot_remove"), path);
    }
    return std::nullopt;
}
