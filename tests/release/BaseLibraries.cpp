/*
 * Reads the list of system libraries into groups of packages and patterns, and turns a pattern
 * into an expression for file names. The parser goes through the file once and remembers whether
 * the line before named packages, which decides where a group begins.
 */
#include "tests/release/BaseLibraries.h"

#include <QFile>

namespace BaseLibraries {

QList<Group> read()
{
    QList<Group> groups;
    QFile file(QStringLiteral(MURLOWE_SOURCE_DIR "/packaging/base-libraries.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    bool inPackages = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("# packages:"))) {
            // The first line of a group's packages starts the group; the lines after it add to it.
            if (!inPackages)
                groups.append(Group{});
            inPackages = true;
            groups.last().packages += line.mid(11).split(u' ', Qt::SkipEmptyParts);
            continue;
        }
        // Any other line, even a blank one, ends the run of package lines, so the next such line
        // opens a new group.
        inPackages = false;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Patterns above the first package line land in a group without packages.
        if (groups.isEmpty())
            groups.append(Group{});
        groups.last().patterns.append(line);
    }
    return groups;
}

QRegularExpression sonameExpression(const QString& pattern)
{
    // The wildcard part is unanchored so that the version suffix can follow it: "libX11.so.6"
    // matches "libX11.so.6.4.0" but not "libX11.so.60".
    return QRegularExpression(QStringLiteral("^(?:") +
                              QRegularExpression::wildcardToRegularExpression(
                                  pattern, QRegularExpression::UnanchoredWildcardConversion) +
                              QStringLiteral(")(?:\\.[0-9]+)*$"));
}

} // namespace BaseLibraries
