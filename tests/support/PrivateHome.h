#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the XDG data and config folders at a fresh temporary folder for one test, so nothing the
// settings or stores write touches a real home, then puts them back.
class PrivateHome {
public:
    PrivateHome() : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        EXPECT_TRUE(m_root.isValid());
        qputenv("XDG_DATA_HOME", m_root.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_root.filePath("config").toUtf8());
    }
    ~PrivateHome()
    {
        restore("XDG_DATA_HOME", m_oldData);
        restore("XDG_CONFIG_HOME", m_oldConfig);
    }
    QString path(const QString& relative) const { return m_root.filePath(relative); }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir m_root;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
};
