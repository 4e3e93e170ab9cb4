#pragma once

#include "tests/support/ScopedVariable.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the XDG data and config folders at a fresh temporary folder for one test, so nothing the
// settings or stores write touches a real home, then puts them back. Given an application, what is
// stored there belongs to it (the stored profile names the program that wrote it) while the home
// lives, not to an installed Murlowe.
class PrivateHome {
public:
    static inline const QString testApplication = QStringLiteral("app.murlowe.tests");

    explicit PrivateHome(const QString& application = {}) : m_application(application)
    {
        EXPECT_TRUE(m_root.isValid());
        if (!m_application.isEmpty())
            QGuiApplication::setDesktopFileName(m_application);
    }
    ~PrivateHome()
    {
        if (!m_application.isEmpty())
            QGuiApplication::setDesktopFileName(QString());
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString& relative) const { return m_root.filePath(relative); }

private:
    QTemporaryDir m_root;
    ScopedVariable m_data{"XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8()};
    ScopedVariable m_config{"XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8()};
    QString m_application;
};
