#pragma once

#include <QProcess>
#include <QString>

// A tray host (trayer, an XEmbed tray at the top of the screen) on the X display of tools/test-env,
// for as long as this lives: the program then shows its tray item instead of a window in its place.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Why no tray host runs here, or empty.
    QString missing() const { return m_missing; }

private:
    QProcess m_process;
    QString m_missing;
};
