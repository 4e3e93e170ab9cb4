/*
 * Turns the raw argument list into stored answers once, in the constructor, and lets the accessors
 * read them afterwards. Two passes first take out bare options that lack a value, so that Qt's
 * parser cannot read the next argument as theirs; the parser then sorts the rest into flag names
 * and value lists. Flag names are stored without their dashes, and repeated values keep their
 * order for the accessors to choose from. A missing service address is recorded during parsing and
 * worded later by usageError.
 */
#include "Murlowe/shell/LaunchArguments.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Relauncher.h"

#include <QCommandLineParser>

namespace {

// The flags a run acts on, by name; the help lists those a user may want.
const QStringList kFlags = {
    QStringLiteral("open-main"),
    QStringLiteral("check-updates-now"),
    QStringLiteral("debug"),
    QStringLiteral("install"),
    QStringLiteral("uninstall"),
    QStringLiteral("menubar-preview"),
    QStringLiteral("update-window-preview"),
    QStringLiteral("reset-form"),
    QStringLiteral("reset-sent"),
    QStringLiteral("demo"),
    QStringLiteral("relaunch"),
    UpdateRelauncher::kQuietArrivalFlag.mid(2),
};
const QString kSection = QStringLiteral("section");
const QString kDemoToast = QStringLiteral("demo-toast");
const QString kApiBase = QStringLiteral("api-base");
const QString kDictation = QStringLiteral("dictation");
// The prefix is cut to the bare name the parser wants: the two dashes go in front and the "=" at
// the end, so "--relaunch-after=" becomes "relaunch-after".
const QString kRelaunchAfter = Relauncher::kWaitPrefix.mid(2).chopped(1);

// What `murlowe --help` lists, in its order: the command-line actions, then the options.
struct HelpLine {
    // helpText compares this whole string with "--install" to leave that line out, so the spelling
    // here matters.
    const char* syntax;
    const char* textKey;
};
constexpr HelpLine kActions[] = {
    {"--dictation=press", "cli.dictation.press"},
    {"--dictation=release", "cli.dictation.release"},
    {"--dictation=toggle", "cli.dictation.toggle"},
};
constexpr HelpLine kOptions[] = {
    {"--open-main", "cli.open_main"},
    {"--section=<name>", "cli.section"},
    {"--check-updates-now", "cli.check_updates_now"},
    {"--api-base <url>", "cli.api_base"},
    {"--debug", "cli.debug"},
    {"--install", "cli.install"},
    {"--uninstall", "cli.uninstall"},
    {"--help", "cli.help"},
    {"--version", "cli.version"},
};

// The section, the notice and the command's word come only after "=": a bare "--section" names
// nothing and leaves the next argument alone, as it always has.
QStringList withoutBareValueFlags(QStringList arguments)
{
    // Only whole matches go, so "--section=x" stays. The address option is not in this list
    // because its value may be the next argument.
    for (const QString& name : {kSection, kDemoToast, kDictation, kRelaunchAfter})
        arguments.removeAll(QStringLiteral("--") + name);
    return arguments;
}

// The address may also be the next argument; "--api-base" last, before another option or with
// nothing after "=" has none, and is taken out so that it swallows nothing.
QStringList withoutValuelessAddress(QStringList arguments, bool& missing)
{
    const QString flag = QStringLiteral("--") + kApiBase;
    // Index 0 is the program. The scan ends at "--", after which the parser sees no options
    // either.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        const bool bare = arguments[i] == flag;
        if (bare && (i + 1 == arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-')))) {
            missing = true;
            // The next argument slides into index i, so i steps back to have the loop look at it:
            // in "--api-base --api-base" both are removed.
            arguments.removeAt(i--);
        } else if (arguments[i] == flag + u'=') {
            missing = true;
        } else if (bare) {
            // The next argument is this option's value and is not looked at as an option.
            ++i;
        }
    }
    return arguments;
}

} // namespace

LaunchArguments::LaunchArguments(QStringList arguments)
{
    // Not even the program: nothing asked (a configuration not yet filled in).
    if (arguments.isEmpty())
        return;
    QCommandLineParser parser;
    // Flags are registered without a value name, so the parser never takes the argument after one
    // as its value.
    for (const QString& flag : kFlags)
        parser.addOption(QCommandLineOption(flag));
    for (const QString& name : {kSection, kDemoToast, kApiBase, kDictation, kRelaunchAfter})
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    // Unknown flags (Qt's own, or a future build's) are passed over, as they always were.
    bool addressMissing = false;
    (void)parser.parse(withoutValuelessAddress(withoutBareValueFlags(std::move(arguments)), addressMissing));
    if (addressMissing)
        m_valueMissing = QStringLiteral("--") + kApiBase;
    // Only names in kFlags reach m_set; a new flag must be added there before has() can report it.
    for (const QString& flag : kFlags)
        if (parser.isSet(flag))
            m_set.append(flag);
    m_sections = parser.values(kSection);
    m_toasts = parser.values(kDemoToast);
    m_apiBases = parser.values(kApiBase);
    m_relaunchAfter = parser.values(kRelaunchAfter);
    m_help = parser.isSet(help);
    m_version = parser.isSet(version);
}

QString LaunchArguments::usageError() const
{
    if (!m_valueMissing)
        return {};
    // Only the first line of the usage text is kept, and the closing newline makes the result
    // ready to print.
    return L(QStringLiteral("cli.value_missing"), *m_valueMissing) + u'\n' +
           L(QStringLiteral("cli.usage")).section(u'\n', 0, 0) + u'\n';
}

QString LaunchArguments::helpText(bool offersInstall)
{
    QString text = L(QStringLiteral("cli.usage")) + QStringLiteral("\n\n");
    const auto lines = [&](const QString& heading, const auto& entries) {
        text += heading + u'\n';
        // Syntax is padded to 24 columns: "--debug" gets 17 spaces, then the two of the pattern.
        // Without offersInstall only "--install" is dropped; "--uninstall" stays.
        for (const HelpLine& line : entries)
            if (offersInstall || qstrcmp(line.syntax, "--install") != 0)
                text += QStringLiteral("  %1  %2\n")
                            .arg(QString::fromLatin1(line.syntax), -24)
                            .arg(L(QString::fromLatin1(line.textKey)));
    };
    lines(L(QStringLiteral("cli.actions")), kActions);
    text += u'\n';
    lines(L(QStringLiteral("cli.options")), kOptions);
    QStringList sections;
    for (AppSection section : AppSections::all)
        sections.append(AppSections::rawValue(section));
    text += u'\n' + L(QStringLiteral("cli.sections"), sections.join(QStringLiteral(", "))) + u'\n';
    return text;
}

bool LaunchArguments::has(const QString& flag) const
{
    // The caller must write the dashes: "--debug" is looked up as "debug", while a plain "debug"
    // is false. Value options such as "--section" are false here too.
    return flag.startsWith(QStringLiteral("--")) && m_set.contains(flag.mid(2));
}

std::optional<AppSection> LaunchArguments::namedSection() const
{
    // An unknown name does not end the search, so a later argument that names a section still
    // counts.
    for (const QString& value : m_sections)
        if (const auto section = AppSections::fromRawValue(value))
            return section;
    return std::nullopt;
}

std::optional<QString> LaunchArguments::demoToast() const
{
    if (m_toasts.isEmpty())
        return std::nullopt;
    return m_toasts.first();
}

std::optional<QString> LaunchArguments::apiBase() const
{
    if (m_apiBases.isEmpty())
        return std::nullopt;
    return m_apiBases.first();
}

bool LaunchArguments::isRelaunch() const
{
    // A wait argument counts only with a usable process number: "--relaunch-after=abc" alone is no
    // relaunch.
    return has(QStringLiteral("--relaunch")) || relaunchAfter().has_value();
}

bool LaunchArguments::afterSilentUpdate() const
{
    return has(UpdateRelauncher::kQuietArrivalFlag);
}

std::optional<qint64> LaunchArguments::relaunchAfter() const
{
    bool isNumber = false;
    // Only the first value is read. With none, value(0) is an empty string, which fails to convert
    // like "12x" does; zero and negative numbers are refused as well.
    const qint64 pid = m_relaunchAfter.value(0).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return std::nullopt;
    return pid;
}

QStringList LaunchArguments::lasting() const
{
    QStringList kept;
    // Flag and address go in as two separate entries, a form the constructor reads back in the
    // next run.
    if (const std::optional<QString> base = apiBase())
        kept << QStringLiteral("--") + kApiBase << *base;
    if (has(QStringLiteral("--debug")))
        kept.append(QStringLiteral("--debug"));
    return kept;
}
