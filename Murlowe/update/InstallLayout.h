#pragma once

#include <QString>
#include <optional>

// Where a self-updating installation lives: "<root>/versions/<build>/…" holds each installed
// build, "<root>/current" is a link to the one that starts, and "<root>/staging" is the private
// folder downloads and unpacking use. The program sits at the same relative path in every build.
struct InstallLayout {
    QString root;
    QString programPath; // relative to a build's folder, e.g. "bin/murlowe"

    // The layout the program at `programPath` (absolute) runs from, or nothing when it does not
    // run from "<root>/versions/<build>/" (a package manager's or a build tree's copy).
    static std::optional<InstallLayout> ofProgram(const QString& programPath);

    QString versionsFolder() const;
    QString versionFolder(qint64 build) const;
    QString currentLink() const;
    // The new "current" link, made beside it and then renamed over it.
    QString pendingCurrentLink() const;
    QString stagingFolder() const;
    // The program that "current" starts.
    QString currentProgram() const;
    // The user may write the root and the versions folder: updates can be installed here.
    bool userWritable() const;
    // The installation lies outside the user's home folder.
    bool outsideHome(const QString& homePath) const;
};
