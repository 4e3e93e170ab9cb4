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
    report << "murlowe: starts with " << launcherPath() << '\n';
    if (!m_settings.searchPath.split(u':').contains(m_settings.binFolder))
        report
            << "murlowe: " << m_settings.binFolder
            << " is not on your PATH; start Murlowe from the applications menu, or add the folder to PATH\n";

    DesktopIntegration::Settings desktop = m_settings.desktop;
    desktop.program = installedProgram();
    const DesktopIntegration::Outcome outcome = DesktopIntegration(desktop).update();
    if (!outcome.error.isEmpty())
        return QStringLiteral("the desktop entry could not be written: ") + outcome.error;
    report << "murlowe: in the applications menu as Murlowe\n";
    return std::nullopt;
}

std::optional<QString> UserInstallation::placeBuild(QTextStream& report) const
{
    const QFileInfo program(m_settings.program);
    if (program.dir().dirName() != kProgramFolder)
        return QStringLiteral("%1 is not the program of an unpacked release").arg(m_settings.program);
    const QString buildFolder = QFileInfo(program.absolutePath()).absolutePath();
    const InstallLayout layout{m_settings.root, kProgramFolder + u'/' + program.fileName()};
    const QString target = layout.versionFolder(m_settings.build);

    // Run again from the installation, or from a second copy of the installed build: nothing to copy.
    if (canonical(buildFolder) == canonical(target) ||
        (QFileInfo::exists(target) && canonical(layout.currentLink()) == canonical(target))) {
        report << "murlowe: build " << m_settings.build << " is installed already in " << target << '\n';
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
    report << "murlowe: build " << m_settings.build << " installed in " << target << '\n';
    return std::nullopt;
}

std::optional<QString> UserInstallation::linkLauncher() const
{
    const QString launcher = launcherPath();
    if (!QDir().mkpath(m_settings.binFolder))
        return QStringLiteral("cannot create %1").arg(m_settings.binFolder);
    const QString pending = launcher + QStringLiteral(".new");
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
        kept(autostart);
    }
    const DesktopIntegration::Outcome desktop =
        DesktopIntegration(m_settings.desktop).removeFor(m_settings.root);
    if (!desktop.error.isEmpty())
        return desktop.error;
    if (desktop.entryChanged)
        removed(DesktopIntegration(m_settings.desktop).userEntryPath());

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
