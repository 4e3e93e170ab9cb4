/*
 * Puts a desktop entry, an icon and link-scheme defaults into the user's own XDG folders, and
 * takes the entry and icon away again. The entry's last line is a digest of the lines before it;
 * comparing the two tells an entry written here from one edited since, and that verdict decides
 * whether update and removeFor may touch the file. update first looks for a system-wide entry that
 * starts the same program, then compares the bytes of each file with what it should hold and
 * writes on a difference. removeFor has to run while the program's file still exists, since it
 * resolves the entry's program on disk.
 */
#include "Murlowe/platform/DesktopIntegration.h"

#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/LaunchPath.h"
#include "Murlowe/platform/TaggedSaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString kTemplate = QStringLiteral(":/desktop/murlowe.desktop.in");
// The last line of the entries this class writes: the key and the digest of every line before it.
const QByteArray kOwnKey = "X-Murlowe-Entry=";
// What builds before the digest marked theirs with.
const QByteArray kEarlierMark = kOwnKey + "user\n";
const QString kDefaultsSection = QStringLiteral("[Default Applications]");

// A file that cannot be opened reads the same as an empty one. Callers build on that: a missing
// entry differs from the text to be written, a missing template or icon shows up as empty bytes,
// and a missing MIME-apps list starts as an empty text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Failure = DesktopIntegration::Failure;

// Creates the folder first, since the user's XDG folders need not exist yet. `failure` is set on
// an error and left alone on success, so in update a later success keeps an earlier failure, while
// a later failure replaces it.
bool writeAll(const QString& path, const QByteArray& bytes, TaggedSaveFile::Links links,
              std::optional<Failure>& failure)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        failure = Failure{Failure::Kind::cannotCreate, folder};
        return false;
    }
    QString error;
    if (TaggedSaveFile::write(path, bytes, &error, TaggedSaveFile::Mode::kept, links))
        return true;
    failure = Failure{Failure::Kind::cannotWrite, error};
    return false;
}

// Keeps the lines of the [Desktop Entry] group, trimmed and without the header. Another group,
// such as a desktop action, may have an Exec of its own, which must not be taken for the entry's.
QStringList desktopEntryLines(const QString& path)
{
    QStringList lines;
    bool inEntry = false;
    for (const QString& line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')))
            inEntry = trimmed == QLatin1String("[Desktop Entry]");
        else if (inEntry)
            lines.append(trimmed);
    }
    return lines;
}

// The program of an Exec value: its first argument, unquoted as the desktop-entry rules say.
QString execProgram(QString exec)
{
    // Two layers are undone: the string escapes of the value here, the quoting of the argument
    // below. The value "/opt/a\\$b/run" %u becomes "/opt/a\$b/run" %u here; the loop then drops
    // the remaining backslash and stops at the closing quote, which gives /opt/a$b/run.
    exec.replace(QStringLiteral("\\s"), QStringLiteral(" "))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    // An unquoted program ends at the first space: /usr/bin/murlowe %u gives /usr/bin/murlowe.
    if (!exec.startsWith(QLatin1Char('"')))
        return exec.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (qsizetype i = 1; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('"'))
            break;
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // program.
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size())
            ++i;
        program += exec[i];
    }
    return program;
}

// A bare name is looked up in PATH. canonicalFilePath is empty for a file that does not exist, so
// an empty result covers both a name that was not found and a path that leads nowhere.
QString canonicalProgram(const QString& program)
{
    const QString found = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

// The digest covers `body` up to and including its last newline, and ownerOf has to cut the entry
// at the same place. The line is the key, 64 hex digits and a newline.
QByteArray digestLine(const QByteArray& body)
{
    return kOwnKey + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

bool isThere(const QString& path)
{
    // QFileInfo::exists follows links and is false for a dangling one, which still occupies the
    // path.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The entry's lines for `program` and `schemes`, from the template shipped with the program.
QString bodyFor(const QString& program, const QStringList& arguments, const QStringList& schemes)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readAll(kTemplate)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            // %u is where the desktop puts the link to open; it comes after the fixed arguments.
            lines.append(QStringLiteral("Exec=") + XdgAutostart::execValue(program, arguments) +
                         QStringLiteral(" %u"));
        } else if (line.startsWith(QLatin1String("MimeType="))) {
            QString types;
            // The schemes a and b give x-scheme-handler/a;x-scheme-handler/b; which
            // isEarlierBuildsEntry takes apart again.
            for (const QString& scheme : schemes)
                types += QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';');
            lines.append(QStringLiteral("MimeType=") + types);
        } else if (!line.isEmpty()) {
            // Dropping empty lines also drops the piece after the template's final newline, so the
            // body ends in exactly one newline.
            lines.append(line);
        }
    }
    // Stays empty without a template, so that callers can tell this from an entry.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

DesktopIntegration::DesktopIntegration(Settings settings) : m_settings(std::move(settings)) {}

QString DesktopIntegration::Failure::text() const
{
    switch (kind) {
    case Kind::cannotCreate:
        return QStringLiteral("cannot create ") + subject;
    case Kind::cannotWrite:
        return QStringLiteral("cannot write ") + subject;
    case Kind::cannotRemove:
        return QStringLiteral("cannot remove ") + subject;
    case Kind::templateMissing:
        return QStringLiteral("the desktop entry template is missing: ") + subject;
    case Kind::iconUnreadable:
        return QStringLiteral("cannot read the icon ") + subject;
    }
    return subject;
}

DesktopIntegration::Settings DesktopIntegration::sessionSettings(const QStringList& schemes,
                                                                 const QString& iconFile)
{
    // `arguments` stays empty: the entry then starts the program with the link alone.
    Settings settings;
    settings.program = LaunchPath::ofRunningProgram();
    settings.schemes = schemes;
    settings.iconFile = iconFile;
    settings.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    settings.dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                            .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    settings.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return settings;
}

QString DesktopIntegration::userEntryPath() const
{
    return QDir(m_settings.dataHome).filePath(QStringLiteral("applications/") + desktopFileName);
}

QString DesktopIntegration::entryCommand(const QString& path)
{
    for (const QString& line : desktopEntryLines(path)) {
        if (line.startsWith(QLatin1String("Exec=")))
            return execProgram(line.mid(5).trimmed());
    }
    return {};
}

QString DesktopIntegration::entryProgram(const QString& path)
{
    const QString command = entryCommand(path);
    return command.isEmpty() ? QString() : canonicalProgram(command);
}

bool DesktopIntegration::isInside(const QString& program, const QString& folder)
{
    // Both have to resolve: an empty folder would leave the prefix "/", which matches any absolute
    // path. The added slash keeps /opt/murlowe-old/run from counting as inside /opt/murlowe.
    const QString found = QFileInfo(program).canonicalFilePath();
    const QString inside = QFileInfo(folder).canonicalFilePath();
    return !found.isEmpty() && !inside.isEmpty() && found.startsWith(inside + u'/');
}

bool DesktopIntegration::entryNamesProgram(const QString& path) const
{
    // Without the check for empty, a program that does not resolve would equal an entry whose
    // program does not resolve either.
    const QString program = QFileInfo(m_settings.program).canonicalFilePath();
    return !program.isEmpty() && entryProgram(path) == program;
}

bool DesktopIntegration::systemEntryNamesProgram() const
{
    // The first folder that has the entry decides, as it hides those in later folders; a later one
    // that starts this program does not count.
    for (const QString& folder : m_settings.dataDirs) {
        const QString path = QDir(folder).filePath(QStringLiteral("applications/") + desktopFileName);
        if (QFileInfo::exists(path))
            return entryNamesProgram(path);
    }
    return false;
}

QString DesktopIntegration::entryBody() const
{
    return bodyFor(m_settings.program, m_settings.arguments, m_settings.schemes);
}

// The entry is rebuilt with the present template and arguments and must match byte for byte. A
// change to the template's other lines therefore makes entries with the earlier mark count as
// changed.
bool DesktopIntegration::isEarlierBuildsEntry(const QByteArray& entry) const
{
    if (!entry.endsWith('\n' + kEarlierMark))
        return false;
    // The copy and the link schemes it was written for, as its own lines name them: an earlier
    // build wrote the same template around them, for itself or for another copy of the program.
    QString program;
    QStringList schemes;
    for (const QString& line : QString::fromUtf8(entry).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            program = execProgram(line.mid(5));
        else if (line.startsWith(QLatin1String("MimeType=")))
            for (const QString& type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                schemes.append(type.section(QLatin1Char('/'), 1));
    }
    // A type that is no link scheme fails the comparison: text/plain yields the scheme "plain",
    // which bodyFor writes as x-scheme-handler/plain.
    return !program.isEmpty() &&
           entry == bodyFor(program, m_settings.arguments, schemes).toUtf8() + kEarlierMark;
}

QString DesktopIntegration::entryText() const
{
    // A digest line over an empty body would pass for an entry of ours, so a missing template
    // gives no text at all.
    const QByteArray body = entryBody().toUtf8();
    return body.isEmpty() ? QString() : QString::fromUtf8(body + digestLine(body));
}

DesktopIntegration::Owner DesktopIntegration::ownerOf(const QByteArray& entry)
{
    // The last mark counts, and the newline before it belongs to the body. For "A\n" followed by
    // the mark line, `mark` is 1, the body is the 2 bytes "A\n" and the rest starts at 2.
    const qsizetype mark = entry.lastIndexOf("\n" + kOwnKey);
    if (mark < 0 && !entry.startsWith(kOwnKey))
        return Owner::theirs;
    const QByteArray body = entry.left(mark + 1);
    // The rest is compared up to the end of the entry, so a line added after the digest makes it
    // changed, just as an edit above it does.
    return entry.mid(mark + 1) == digestLine(body) ? Owner::ours : Owner::changed;
}

DesktopIntegration::Owner DesktopIntegration::entryOwner() const
{
    const QString path = userEntryPath();
    if (!isThere(path))
        return Owner::none;
    // A link the user made leads to a file of theirs.
    if (QFileInfo(path).isSymLink())
        return Owner::theirs;
    // A file that cannot be read comes back empty, carries no mark and counts as theirs.
    const QByteArray entry = readAll(path);
    const Owner owner = ownerOf(entry);
    // An earlier build's entry, exactly as it wrote it, is ours too.
    if (owner == Owner::changed && isEarlierBuildsEntry(entry))
        return Owner::ours;
    return owner;
}

QString DesktopIntegration::withDefaultHandlers(const QString& mimeApps) const
{
    QStringList lines = mimeApps.split(QLatin1Char('\n'));
    // Splitting leaves an empty last piece after a final newline, and for an empty text too.
    // Dropping it lets the joins below put back one newline, so a list that is already right and
    // ends in a newline comes out unchanged and update does not rewrite it.
    if (lines.last().isEmpty())
        lines.removeLast();
    // The types that still need a line; those left once the section has been walked are added to
    // it.
    QStringList missing;
    for (const QString& scheme : m_settings.schemes)
        missing.append(QStringLiteral("x-scheme-handler/") + scheme);

    const auto header = std::find_if(lines.cbegin(), lines.cend(),
                                     [](const QString& line) { return line.trimmed() == kDefaultsSection; });
    if (header == lines.cend()) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(kDefaultsSection);
        for (const QString& type : missing)
            lines.append(type + QLatin1Char('=') + desktopFileName);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    const qsizetype section = header - lines.cbegin();
    qsizetype end = section + 1;
    for (; end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')); ++end) {
        const QString type = lines[end].section(QLatin1Char('='), 0, 0).trimmed();
        if (!missing.contains(type))
            continue;
        // Struck off even where the line is already right. A second line for the same type is then
        // passed over.
        missing.removeAll(type);
        // The first handler listed is the default; only a line that names another one is replaced.
        const QString first =
            lines[end].section(QLatin1Char('='), 1).section(QLatin1Char(';'), 0, 0).trimmed();
        // A value of other.desktop;murlowe.desktop becomes murlowe.desktop alone, while
        // murlowe.desktop;other.desktop stays.
        if (first != desktopFileName)
            lines[end] = type + QLatin1Char('=') + desktopFileName;
    }
    // New lines go after the section's last line with text, before the blank lines that part it
    // from the next header. The bound keeps them below the section's own header when the section
    // is empty.
    qsizetype insertAt = end;
    while (insertAt > section + 1 && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    for (const QString& type : missing)
        lines.insert(insertAt++, type + QLatin1Char('=') + desktopFileName);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString DesktopIntegration::iconPath() const
{
    // update copies the icon's bytes unscaled, so the source must have the size this folder names.
    return QDir(m_settings.dataHome).filePath(QStringLiteral("icons/hicolor/512x512/apps/murlowe.png"));
}

QString DesktopIntegration::mimeAppsPath() const
{
    return QDir(m_settings.configHome).filePath(QStringLiteral("mimeapps.list"));
}

void DesktopIntegration::removeLeftovers() const
{
    for (const QString& path : {userEntryPath(), iconPath(), mimeAppsPath()})
        TaggedSaveFile::removeLeftovers(path);
}

DesktopIntegration::Outcome DesktopIntegration::update() const
{
    // Comes before the early return below, so leftovers go under a system install too.
    removeLeftovers();
    Outcome outcome;
    const QString entry = userEntryPath();
    outcome.entryOwner = entryOwner();
    // With no entry there, the place is free to write to, so that counts as ours here.
    const bool ours = outcome.entryOwner == Owner::ours || outcome.entryOwner == Owner::none;
    if (systemEntryNamesProgram()) {
        outcome.systemInstall = true;
        // An entry written by an earlier run from elsewhere would hide the system's one.
        if (outcome.entryOwner == Owner::ours) {
            outcome.entryChanged = QFile::remove(entry);
            if (!outcome.entryChanged)
                outcome.failure = Failure{Failure::Kind::cannotRemove, entry};
        }
        return outcome;
    }

    // An entry the user made or changed, or another program's, stays as it is, and so does the
    // icon beside it; so does a picture a link at the icon's place leads to.
    using TaggedSaveFile::Links;
    if (ours) {
        const QByteArray text = entryText().toUtf8();
        // Without a template, the entry already there is left as it is.
        if (text.isEmpty())
            outcome.failure = Failure{Failure::Kind::templateMissing, kTemplate};
        else if (readAll(entry) != text)
            outcome.entryChanged = writeAll(entry, text, Links::refuse, outcome.failure);

        // An error with the entry does not stop the icon; if both fail, `failure` tells of the
        // icon.
        const QByteArray icon = readAll(m_settings.iconFile);
        if (icon.isEmpty())
            outcome.failure = Failure{Failure::Kind::iconUnreadable, m_settings.iconFile};
        else if (!QFileInfo(iconPath()).isSymLink() && readAll(iconPath()) != icon)
            outcome.iconChanged = writeAll(iconPath(), icon, Links::refuse, outcome.failure);
    }

    // The links go to whatever "murlowe.desktop" starts: only while that is this program. The list
    // is the user's and every program's: kept in a file of theirs behind links, it is written there.
    if (ours || entryNamesProgram(entry)) {
        const QString listPath = mimeAppsPath();
        // A list that does not exist reads as empty and becomes one with just the defaults
        // section.
        const QByteArray list = readAll(listPath);
        const QByteArray updated = withDefaultHandlers(QString::fromUtf8(list)).toUtf8();
        if (updated != list)
            outcome.handlersChanged = writeAll(listPath, updated, Links::follow, outcome.failure);
    }
    return outcome;
}

DesktopIntegration::Outcome DesktopIntegration::removeFor(const QString& folder) const
{
    Outcome outcome;
    const QString entry = userEntryPath();
    outcome.entryOwner = entryOwner();
    // A program already deleted resolves to an empty path; isInside is then false and the entry
    // stays.
    if (outcome.entryOwner != Owner::ours || !isInside(entryProgram(entry), folder))
        return outcome;
    // The icon goes with the entry that shows it, unless it is a link to a picture of the user's.
    for (const QString& path : {entry, iconPath()}) {
        if (!isThere(path) || (path != entry && QFileInfo(path).isSymLink()))
            continue;
        QFile file(path);
        if (!file.remove()) {
            outcome.failure =
                Failure{Failure::Kind::cannotRemove, path + QStringLiteral(": ") + file.errorString()};
            // When the entry cannot be removed, leaving here keeps its icon. When the icon cannot
            // be, `entryChanged` already tells that the entry is gone.
            return outcome;
        }
        (path == entry ? outcome.entryChanged : outcome.iconChanged) = true;
    }
    return outcome;
}
