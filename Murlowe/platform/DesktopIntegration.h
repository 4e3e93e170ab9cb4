#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Makes the desktop know this program when no system-wide install does: the user's own desktop
// entry (a place in the applications menu, and the handler of the sign-in link schemes), its icon
// in the user's hicolor theme, and the default handler of each scheme in the user's MIME-apps
// list, as xdg-mime sets it. Writes only what differs and nothing of other programs.
class DesktopIntegration {
public:
    struct Settings {
        QString program;       // the executable the entry starts
        QStringList arguments; // fixed arguments, before the link
        QStringList schemes;   // the URL schemes the program handles
        QString iconFile;      // a 512×512 PNG (a resource path will do)
        QString dataHome;      // $XDG_DATA_HOME
        QStringList dataDirs;  // $XDG_DATA_DIRS: where system-wide entries live
        QString configHome;    // $XDG_CONFIG_HOME
    };

    // Whose the user entry is: ours only while it is, byte for byte, what was written here (it
    // carries a digest of itself, which a menu editor keeps while changing the rest); one that
    // carries no mark of ours is the user's or another program's.
    enum class Owner { none, ours, changed, theirs };

    // What could not be put in place or taken away.
    struct Failure {
        enum class Kind { cannotCreate, cannotWrite, cannotRemove, templateMissing, iconUnreadable };
        Kind kind = Kind::cannotWrite;
        QString subject; // the path, with the system's reason where it gave one

        // In English, for the log.
        QString text() const;
    };

    struct Outcome {
        Owner entryOwner = Owner::none; // whose the entry was before; one not ours stays as it is
        bool systemInstall = false;     // a system-wide entry starts this program: nothing of ours needed
        bool entryChanged = false;      // written, refreshed, or (under a system install) removed
        bool iconChanged = false;
        bool handlersChanged = false;
        std::optional<Failure> failure; // none when all is in place

        bool changedAnything() const { return entryChanged || iconChanged || handlersChanged; }
    };

    static inline const QString desktopFileName = QStringLiteral("murlowe.desktop");

    explicit DesktopIntegration(Settings settings);

    // This session's folders (the XDG variables, or their defaults) and the running program as the
    // desktop starts it (LaunchPath).
    static Settings sessionSettings(const QStringList& schemes, const QString& iconFile);

    // Also removes what writes of these files killed before their rename left behind.
    Outcome update() const;
    // Takes away the user entry and its icon when the entry is ours, unchanged, for a program inside
    // `folder`; any other entry and its icon, and the MIME-apps list every program shares, stay.
    Outcome removeFor(const QString& folder) const;

    // The program an entry's Exec line starts, as the file system resolves it; empty when there is
    // no such entry or program.
    static QString entryProgram(const QString& path);
    // The program an entry's Exec line names, as written there.
    static QString entryCommand(const QString& path);
    // `program` resolves to a file inside `folder` (both as the file system resolves them).
    static bool isInside(const QString& program, const QString& folder);

    // The user entry for this program, from the desktop-entry template shipped with it, with the
    // digest that marks it ours.
    QString entryText() const;
    // Whose an entry of this text is, by its mark alone.
    static Owner ownerOf(const QByteArray& entry);
    // Whose the user entry is; an earlier build's, marked without a digest, is ours while it reads
    // as that build wrote it for whichever copy of the program, and a link is always the user's.
    Owner entryOwner() const;
    // `mimeApps` (a MIME-apps list) with this program as the default handler of each scheme; the
    // rest of the text stays as it was.
    QString withDefaultHandlers(const QString& mimeApps) const;

    // $XDG_DATA_HOME/applications/murlowe.desktop
    QString userEntryPath() const;
    // Its icon in the user's hicolor theme. A link there leads to a picture of the user's: it is
    // neither written through nor removed.
    QString iconPath() const;

private:
    QString entryBody() const;
    bool isEarlierBuildsEntry(const QByteArray& entry) const;
    QString mimeAppsPath() const;
    void removeLeftovers() const;
    bool systemEntryNamesProgram() const;
    bool entryNamesProgram(const QString& path) const;

    Settings m_settings;
};
