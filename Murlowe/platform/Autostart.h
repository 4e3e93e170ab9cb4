#pragma once

#include <QString>
#include <QStringList>

// The user's login item for this program.
class Autostart {
public:
    enum class Status { NotRegistered, Enabled, RequiresApproval, NotFound };

    virtual ~Autostart() = default;

    virtual Status status() const = 0;
    // On failure return false and, when `error` is given, say why there.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;

    // The XDG autostart entry $XDG_CONFIG_HOME/autostart/murlowe.desktop starting this program as
    // the desktop starts it (LaunchPath).
    static Autostart& system();
};

// An XDG autostart desktop entry that starts `program` with `arguments`. The entry outlives the
// program when a package manager removes it, so it names the program for the desktop to try first
// (TryExec): once the program is gone, a login starts nothing.
class XdgAutostart final : public Autostart {
public:
    // Removes the copies of the entry that writes killed before their rename left behind.
    XdgAutostart(QString desktopFilePath, QString program, QStringList arguments = {});

    // Where the login entry lies under the user's configuration folder.
    static QString entryPath(const QString& configHome);

    // Enabled while the entry exists and the desktop has not been told to skip it
    // (Hidden=true or X-GNOME-Autostart-enabled=false).
    Status status() const override;
    bool registerItem(QString* error) override;
    bool unregisterItem(QString* error) override;

    // The Exec value: each argument quoted as the desktop-entry rules require, '%' doubled, and
    // the whole escaped as a desktop-entry string.
    static QString execValue(const QString& program, const QStringList& arguments);
    QString entryText() const;
    // `text` is an entry as this class writes it (or wrote it before TryExec) for whichever
    // program it names: ours only while unchanged.
    static bool isWrittenHere(const QString& text);

private:
    QString m_path;
    QString m_program;
    QStringList m_arguments;
};
