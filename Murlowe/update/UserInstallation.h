#pragma once

#include "Murlowe/platform/DesktopIntegration.h"

#include <QString>
#include <functional>
#include <optional>

class QTextStream;

// "murlowe --install": puts the release the user unpacked where updates keep it, for this user
// and without root; "murlowe --uninstall" takes it away again. The build goes to "<root>/versions/<build>"
// and "current" points at it (an installed build of another number stays beside it), a link in the user's bin
// folder starts "current", and the desktop entry, icon and link handlers name it.
class UserInstallation {
public:
    struct Settings {
        QString program; // the running executable, inside "<build folder>/bin/"
        qint64 build = 0;
        QString root;       // where builds are kept: ~/.local/lib/murlowe
        QString binFolder;  // the launcher's folder: ~/.local/bin
        QString searchPath; // $PATH, to tell the user when the launcher's folder is not on it
        DesktopIntegration::Settings desktop; // its program is the installation's
    };

    explicit UserInstallation(Settings settings);

    // This user's folders, this executable and this session's desktop.
    static Settings forThisUser(qint64 build);

    // Installs, telling `report` what it did; returns why it failed, or nothing.
    std::optional<QString> run(QTextStream& report) const;
    // "murlowe --uninstall": takes away what `run` placed (the builds, the launcher, the desktop
    // entry and icon) and the login entry of an installed build; the user's history, glossary,
    // settings and account stay. Only our own files go: a link is removed, never followed, and a
    // file or folder of anyone else stays. Returns why it failed, or nothing.
    std::optional<QString> uninstall(QTextStream& report) const;

    // `program` sits where an unpacked release keeps it ("<folder>/bin/murlowe"): `run` can install it.
    static bool isUnpackedRelease(const QString& program);

    // The program as "current" starts it.
    QString installedProgram() const;
    QString launcherPath() const;

private:
    std::optional<QString> placeBuild(QTextStream& report) const;
    std::optional<QString> linkLauncher() const;
    void removeEarlierPendingLink() const;
    using Said = std::function<void(const QString&)>;
    // The start at login of this installation, while it is as Murlowe wrote it; an edited one, or any
    // other, stays and is named.
    std::optional<QString> removeAutostartEntry(QTextStream& report, const Said& removed,
                                                const Said& kept) const;
    // Our menu entry and its icon; any other entry, and the icon it shows, stay and are named.
    std::optional<QString> removeMenuEntry(QTextStream& report, const Said& removed, const Said& kept) const;
    std::optional<QString> removeBuilds() const;
    // The desktop as the installed build's entry names it.
    DesktopIntegration::Settings installedDesktop() const;
    QString autostartEntryPath() const;

    Settings m_settings;
};
