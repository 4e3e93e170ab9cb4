/*
 * Opens a settings page by walking a fixed list of tools for the pane until one is both found and
 * started; if none is, the help callback runs. Search, start and help all go through the Services
 * handed to the constructor, and systemServices fills these with the real Qt calls.
 */
#include "Murlowe/platform/SystemSettingsOpener.h"

#include <QProcess>
#include <QStandardPaths>

SystemSettingsOpener::SystemSettingsOpener(Services services) : m_services(std::move(services)) {}

const std::vector<SystemSettingsOpener::Tool>& SystemSettingsOpener::tools(Pane pane)
{
    static const std::vector<Tool> sound{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol-qt"), {}},
        {QStringLiteral("pavucontrol"), {}},
    };
    static const std::vector<Tool> keyboard{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_keyboard")}},
        {QStringLiteral("xfce4-keyboard-settings"), {}},
        {QStringLiteral("lxqt-config-input"), {}},
    };
    return pane == Pane::sound ? sound : keyboard;
}

void SystemSettingsOpener::open(Pane pane)
{
    for (const Tool& tool : tools(pane)) {
        const QString path = m_services.findExecutable(tool.program);
        // A tool that is found but does not start leaves the search going: after
        // gnome-control-center fails, systemsettings is tried.
        if (!path.isEmpty() && m_services.startDetached(path, tool.arguments))
            return;
    }
    // Help may be left empty; the other two services are called without a check and must be set.
    if (m_services.openHelp)
        m_services.openHelp();
}

SystemSettingsOpener::Services SystemSettingsOpener::systemServices(std::function<void()> openHelp)
{
    return {
        .findExecutable = [](const QString& program) { return QStandardPaths::findExecutable(program); },
        .startDetached =
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments);
            },
        .openHelp = std::move(openHelp),
    };
}
