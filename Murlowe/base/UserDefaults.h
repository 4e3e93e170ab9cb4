#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

// Interface state and bookkeeping (migration flags, the install id, the last sent version): an INI
// file in $XDG_CONFIG_HOME/Murlowe. Every write is flushed at once and announced by key. Any thread.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static UserDefaults& standard();

    // Clears first what a write killed earlier left beside the file: its temporary copies and a
    // lock that no live process holds.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    // false when absent or not a boolean.
    bool boolValue(const QString& key) const;
    // None when absent.
    std::optional<QString> stringValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

signals:
    void valueChanged(const QString& key);

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
