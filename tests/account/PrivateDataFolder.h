#pragma once

#include "tests/support/ScopedVariable.h"

#include <QGuiApplication>
#include <QTemporaryDir>

// A data folder of the test's own: XDG_DATA_HOME points into it while it lives, and what is stored
// there belongs to a test application, not to an installed Murlowe.
class PrivateDataFolder {
public:
    PrivateDataFolder() { QGuiApplication::setDesktopFileName(QStringLiteral("app.murlowe.tests")); }
    ~PrivateDataFolder() { QGuiApplication::setDesktopFileName(QString()); }
    PrivateDataFolder(const PrivateDataFolder&) = delete;
    PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;

    bool isValid() const { return m_folder.isValid(); }

private:
    QTemporaryDir m_folder;
    ScopedVariable m_dataHome{"XDG_DATA_HOME", m_folder.path().toUtf8()};
};
