/*
 * Finds the dictation flag on a command line, translates its word to an action and hands it to the
 * running instance. kNames serves both directions, so what send() writes through nameOf() is what
 * actionIn() can read back. send() checks the word before it touches the channel, so an unknown
 * one never leaves this process.
 */
#include "Murlowe/shell/DictationCommand.h"

#include "Murlowe/platform/InstanceChannel.h"

#include <QTextStream>
#include <array>
#include <cstring>

namespace {

struct Name {
    HotkeyManager::Action action;
    const char* word;
};

constexpr std::array<Name, 3> kNames{{
    {HotkeyManager::Action::press, "press"},
    {HotkeyManager::Action::release, "release"},
    {HotkeyManager::Action::toggle, "toggle"},
}};

// The first matching argument wins. "--dictation=press" gives "press"; a bare "--dictation=" gives
// an empty string, which still counts as asked but names no action.
std::optional<QString> valueIn(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument.startsWith(DictationCommand::kFlag))
            return argument.mid(DictationCommand::kFlag.size());
    return std::nullopt;
}

} // namespace

namespace DictationCommand {

bool isAsked(const QStringList& arguments)
{
    return valueIn(arguments).has_value();
}

bool isAsked(int argc, char** argv)
{
    // Works on plain bytes and starts at 1 to skip the program. Comparing only the flag's length
    // makes this a prefix test, so an unknown word counts as asked here too.
    const QByteArray flag = kFlag.toLatin1();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag.constData(), size_t(flag.size())) == 0)
            return true;
    return false;
}

std::optional<HotkeyManager::Action> actionNamed(const QString& name)
{
    for (const Name& known : kNames)
        if (name == QLatin1String(known.word))
            return known.action;
    return std::nullopt;
}

std::optional<HotkeyManager::Action> actionIn(const QStringList& arguments)
{
    const std::optional<QString> value = valueIn(arguments);
    return value ? actionNamed(*value) : std::nullopt;
}

// An action without an entry in kNames gives an empty string.
QString nameOf(HotkeyManager::Action action)
{
    for (const Name& known : kNames)
        if (known.action == action)
            return QLatin1String(known.word);
    return {};
}

int send(const QStringList& arguments, const QString& socketPath, QTextStream& errors)
{
    const std::optional<QString> value = valueIn(arguments);
    // A missing flag and an unknown word both end up without an action and leave with 2.
    const std::optional<HotkeyManager::Action> action = value ? actionNamed(*value) : std::nullopt;
    if (!action) {
        errors << "murlowe: --dictation takes press, release or toggle, not \"" << value.value_or(QString())
               << "\".\n";
        return 2;
    }
    // Only the action goes over: whatever else the command line holds is no wish to reopen a window.
    if (!InstanceChannel::handOver({kFlag + nameOf(*action)}, socketPath)) {
        errors << "murlowe: Murlowe is not running, so there is no dictation to " << nameOf(*action)
               << "; start Murlowe first.\n";
        return 1;
    }
    return 0;
}

} // namespace DictationCommand
