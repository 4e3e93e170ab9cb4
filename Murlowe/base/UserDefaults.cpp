#include "Murlowe/base/UserDefaults.h"

#include <QCoreApplication>
#include <QStandardPaths>

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* const defaults = [] {
        auto* made =
            new UserDefaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Murlowe/defaults.ini"));
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *defaults;
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    // INI files keep values as text: "true" and "1" read as true, "false", "0" and "" as false.
    return value(key).toBool();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toString();
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(m_mutex);
        m_settings->setValue(key, value);
        m_settings->sync();
    }
    emit valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        m_settings->remove(key);
        m_settings->sync();
    }
    emit valueChanged(key);
}
