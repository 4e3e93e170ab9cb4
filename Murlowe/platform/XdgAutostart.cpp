/*
 * Keeps the start at login as a desktop entry in the user's autostart folder. One text template
 * serves for writing the entry, for recognising one written here and for bringing an older one up
 * to date, so a change to the template touches all three. Constructing the object already works on
 * the disk and may rewrite an entry that lacks TryExec. Whether the start is registered is kept
 * nowhere but in that file: status() reads it anew at each call, and registering or unregistering
 * writes or removes it.
 */
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "Murlowe/platform/LaunchPath.h"
#include "Murlowe/platform/SyncFailure.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/TaggedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The inner of two layers, for one argument of a command line; escapeValue goes over the joined
// line afterwards. An argument a$b becomes "a\$b" here, quotes included, and its backslash is
// doubled there.
QString quoteArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Without quotes an empty argument would vanish between the spaces that join the parts.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString quoted;
    if (!needsQuotes) {
        quoted = argument;
    } else {
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            // Within the quotes these four still need a backslash; for the other reserved
            // characters the quotes are enough.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    }
    // '%' starts a field code; a literal one is doubled.
    return quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A desktop-entry string value: backslashes and control characters escaped.
QString escapeValue(const QString& value)
{
    // Built in one pass over the input, so a backslash added here is not escaped a second time.
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString autostartText(const QString& exec, const QString& tryExec)
{
    // Both values go in with one arg() call: a %1 or %2 inside the first is left as it is, where
    // chained calls would replace it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Murlowe\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec, tryExec);
}

QString withoutTryExec(const QString& text)
{
    // The piece after the last line break is empty and survives the join, so the text keeps its
    // final newline and can be compared word for word.
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("TryExec=")); });
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Autostart& Autostart::system()
{
    // Built at the first call and once per process, so the constructor's work on the disk happens
    // then.
    static XdgAutostart autostart(
        XdgAutostart::entryPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
        LaunchPath::ofRunningProgram());
    return autostart;
}

XdgAutostart::XdgAutostart(QString desktopFilePath, QString program, QStringList arguments)
    : m_path(std::move(desktopFilePath)), m_program(std::move(program)), m_arguments(std::move(arguments))
{
    TaggedSaveFile::removeLeftovers(m_path);
    // An entry an earlier build wrote for this program, word for word but without TryExec, would
    // outlive the program: it is brought up to date. One the user changed, or linked there, is left
    // alone.
    QFile file(m_path);
    if (!QFileInfo(m_path).isSymLink() && file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        const QString current = entryText();
        QString why;
        // The order of the two conditions matters: the write is tried only on an exact match, and
        // the warning follows only a write that failed. An entry that already has its TryExec line
        // does not match and is left as it is.
        if (text == withoutTryExec(current) &&
            !TaggedSaveFile::write(m_path, current.toUtf8(), &why, TaggedSaveFile::Mode::kept,
                                   TaggedSaveFile::Links::refuse))
            SystemLog::warningOnce(QStringLiteral("Murlowe: the start at login not brought up to date — ") +
                                   why);
    }
}

QString XdgAutostart::entryPath(const QString& configHome)
{
    return configHome + QStringLiteral("/autostart/") + DesktopIntegration::desktopFileName;
}

// Each part is quoted before the join, so the joining spaces stay bare and separate the arguments.
// The value escape comes last because a reader of the entry undoes it first.
QString XdgAutostart::execValue(const QString& program, const QStringList& arguments)
{
    QStringList parts{quoteArgument(program)};
    for (const QString& argument : arguments)
        parts << quoteArgument(argument);
    return escapeValue(parts.join(QLatin1Char(' ')));
}

QString XdgAutostart::entryText() const
{
    // TryExec holds a single path and not a command line: it takes the value escape but neither
    // quotes nor doubled percent signs.
    return autostartText(execValue(m_program, m_arguments), escapeValue(m_program));
}

// Puts the Exec and TryExec values found in the text back into the template and compares the
// whole. Any program and arguments therefore pass, while an added, changed or moved line does not.
// Without a TryExec line the value stays empty and the second comparison decides.
bool XdgAutostart::isWrittenHere(const QString& text)
{
    QString exec;
    QString tryExec;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (line.startsWith(QLatin1String("TryExec=")))
            tryExec = line.mid(8);
    }
    const QString written = autostartText(exec, tryExec);
    return text == written || text == withoutTryExec(written);
}

// A file that can be read counts as enabled unless its main group switches it off; one that cannot
// be opened counts as not registered.
Autostart::Status XdgAutostart::status() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotRegistered;
    bool inEntry = false;
    while (!file.atEnd()) {
        // With the spaces gone, "Hidden = true" matches as well, which is why the group's name is
        // compared without its space.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char(' ')).trimmed();
        // Each group header sets the flag anew, so the same keys in another group have no say.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[DesktopEntry]");
        else if (inEntry && (line == QLatin1String("Hidden=true") ||
                             line == QLatin1String("X-GNOME-Autostart-enabled=false")))
            return Status::NotRegistered;
    }
    return Status::Enabled;
}

bool XdgAutostart::registerItem(QString* error)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return failWith(error, QStringLiteral("cannot create ") + folder);
    // A link there leads to an entry of the user's: it is not written through.
    return TaggedSaveFile::write(m_path, entryText().toUtf8(), error, TaggedSaveFile::Mode::kept,
                                 TaggedSaveFile::Links::refuse);
}

bool XdgAutostart::unregisterItem(QString* error)
{
    // A file that is already absent counts as success, so unregistering twice does no harm.
    QFile file(m_path);
    if (!file.exists() || file.remove())
        return true;
    return failWith(error, file.errorString());
}
