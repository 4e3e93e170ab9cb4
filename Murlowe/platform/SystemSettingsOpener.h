#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Opens the desktop's own settings page for what a permission needs: its sound settings for the
// microphone, its keyboard settings for the paste and the hotkey. Each tool is started with fixed
// arguments, never through a shell; without any tool the help section is shown instead.
class SystemSettingsOpener {
public:
    enum class Pane { sound, keyboard };

    struct Tool {
        QString program;
        QStringList arguments;
    };

    struct Services {
        // Full path of a program on PATH, or empty.
        std::function<QString(const QString& program)> findExecutable;
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        std::function<void()> openHelp;
    };

    explicit SystemSettingsOpener(Services services);

    // The tools that open `pane`, most specific first.
    static const std::vector<Tool>& tools(Pane pane);

    // Starts the first tool found that starts; else opens the help section.
    void open(Pane pane);
    void openMicrophoneSettings() { open(Pane::sound); }
    void openAccessibilitySettings() { open(Pane::keyboard); }
    void openInputMonitoringSettings() { open(Pane::keyboard); }

    // The real programs on PATH, started with QProcess::startDetached.
    static Services systemServices(std::function<void()> openHelp);

private:
    Services m_services;
};
