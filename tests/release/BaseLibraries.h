#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringList>

// packaging/base-libraries.txt: the libraries the portable archive takes from the system, as soname
// patterns in groups, each group under the Debian packages that hold it ("# packages: …").
namespace BaseLibraries {

struct Group {
    QStringList packages;
    QStringList patterns;
};

QList<Group> read();

// What a pattern matches: the soname, and a file of it with the version's further parts
// ("libX11.so.6" → "libX11.so.6.4.0").
QRegularExpression sonameExpression(const QString& pattern);

} // namespace BaseLibraries
