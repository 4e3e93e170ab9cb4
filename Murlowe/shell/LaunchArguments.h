#pragma once

#include "Murlowe/shell/AppSection.h"

#include <QStringList>
#include <optional>

// What the command line asks of this run, read once at start (the first argument is the program)
// and handed on by the root; nobody else reads the arguments. Flags are whole and case-sensitive;
// an unknown one is passed over. An option whose value is missing, or is another option, is a
// mistake the start stops at.
class LaunchArguments {
public:
    explicit LaunchArguments(QStringList arguments);

    // "murlowe --help": what the program does and the command-line actions, in the user's language;
    // --install only for a program that can install itself.
    static QString helpText(bool offersInstall);

    bool isMistaken() const { return m_valueMissing.has_value(); }
    // What to print before ending when it is: the mistake and the usage line.
    QString usageError() const;

    bool asksForHelp() const { return m_help; }
    bool asksForVersion() const { return m_version; }

    // Whole-argument flags such as "--demo" or "--open-main".
    bool has(const QString& flag) const;

    // Some argument begins with "--section=", whatever follows.
    bool asksForSection() const { return !m_sections.isEmpty(); }
    // The first "--section=" argument that names a section.
    std::optional<AppSection> namedSection() const;
    // That section, else home.
    AppSection initialSection() const { return namedSection().value_or(AppSection::home); }
    // The first "--demo-toast=" value, exactly as given.
    std::optional<QString> demoToast() const;
    // The first "--api-base" value ("--api-base URL" or "--api-base=URL"), exactly as given.
    std::optional<QString> apiBase() const;

    // Started by a running Murlowe to take its place: it does not hand its start over.
    bool isRelaunch() const;
    // Started by a build that installed this one silently: it comes without taking anything from
    // the user.
    bool afterSilentUpdate() const;
    // The run to wait for before starting ("--relaunch-after=PID").
    std::optional<qint64> relaunchAfter() const;
    // The arguments that hold for every run (the service address, diagnostics), for a relaunch;
    // none that act once (a window to open, a check to run, a form to show).
    QStringList lasting() const;

private:
    QStringList m_set;
    QStringList m_sections;
    QStringList m_toasts;
    QStringList m_apiBases;
    QStringList m_relaunchAfter;
    std::optional<QString> m_valueMissing;
    bool m_help = false;
    bool m_version = false;
};
