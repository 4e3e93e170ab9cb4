#include "Murlowe/base/UserDefaults.h"

#include "Murlowe/platform/AbandonedLock.h"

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

namespace {

// QSettings writes under a QLockFile ("<file>.lock", removed through "<file>.lock.rmlock" when
// stale). A kill can leave both behind, and an empty lock would hold up the first read for half a
// minute, so they go before the settings are read. Its temporary copy ("<file>.XXXXXX", named only
// for the instant between linking and renaming it) cannot be told from the user's own
// "defaults.ini.backup", so a copy a kill left there stays.
const QString& withoutLeftovers(const QString& filePath)
{
    AbandonedLock::clear(filePath + QStringLiteral(".lock"));
    AbandonedLock::clear(filePath + QStringLiteral(".lock.rmlock"));
    return filePath;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent),
      m_settings(std::make_unique<QSettings>(withoutLeftovers(filePath), QSettings::IniFormat))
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
