/*
 * Acts on the arguments of a later launch by trying three readings in turn: a dictation command,
 * then the first argument that is a URL, then a plain reopen. The first two return early, so this
 * code opens the main window only for a reopen.
 */
#include "Murlowe/app/SecondLaunch.h"

#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/app/ActivationPolicy.h"
#include "Murlowe/app/ShellWindows.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/DictationCommand.h"

#include <QUrl>

namespace {

bool isUrlArgument(const QString& argument)
{
    // A bare word such as "notes" parses as a valid relative URL, so a scheme is required too. The
    // dash test keeps options out.
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !argument.startsWith(QLatin1Char('-'));
}

} // namespace

SecondLaunch::SecondLaunch(HotkeyManager& hotkeys, WebOAuthSession& webSignIns, WindowOpener& windows,
                           ActivationPolicy& activation)
    : m_hotkeys(hotkeys), m_webSignIns(webSignIns), m_windows(windows), m_activation(activation)
{
}

void SecondLaunch::handle(const QStringList& arguments)
{
    // A desktop's key binding ran `murlowe --dictation=…`: the hotkeys' work, no window.
    if (DictationCommand::isAsked(arguments)) {
        const std::optional<HotkeyManager::Action> action = DictationCommand::actionIn(arguments);
        // A dictation request without a known action ends here and is not taken for a reopen.
        if (!action)
            return;
        const QString name = DictationCommand::nameOf(*action);
        // The check comes before perform(), so a key binding used while the hotkeys are not armed
        // leaves a warning and starts nothing.
        if (!m_hotkeys.isArmed()) {
            SystemLog::warning(
                QStringLiteral("Murlowe: --dictation=%1 ignored: dictation is off or onboarding "
                               "is not finished")
                    .arg(name));
            return;
        }
        SystemLog::write(QStringLiteral("Murlowe: --dictation=%1").arg(name));
        m_hotkeys.perform(*action);
        return;
    }
    for (const QString& argument : arguments) {
        if (isUrlArgument(argument)) {
            // Only the first URL is delivered. One that no sign-in waits for is logged, and the
            // window stays as it is.
            if (!m_webSignIns.deliverCallback(QUrl(argument)))
                SystemLog::warning(
                    QStringLiteral("Murlowe: a sign-in link arrived while no sign-in waits for it"));
            return;
        }
    }
    // A plain second launch is a reopen: the app comes forward with its main window.
    m_activation.setRegular(true);
    m_windows.open(ShellWindows::kMainWindowId);
    SystemLog::write(QStringLiteral("Murlowe: reopened"));
}
