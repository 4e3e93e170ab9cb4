/*
 * Keeps secrets in one hash behind a mutex, keyed by service and account joined with a slash.
 * Access is reported as granted throughout, so a secret that is not there reads as an empty
 * optional and not as a refusal.
 */
#pragma once

#include "Murlowe/platform/SecretStore.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// Secrets kept in memory, for sessions whose tests need no keyring.
class MemorySecrets final : public SecretStore {
public:
    Access store(const QString& service, const QString& account, const QString& secret) override
    {
        std::lock_guard lock(m_mutex);
        m_items.insert(service + u'/' + account, secret);
        return Access::granted;
    }
    Reading read(const QString& service, const QString& account) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_items.constFind(service + u'/' + account);
        return {Access::granted, found == m_items.constEnd() ? std::nullopt : std::optional<QString>(*found)};
    }
    bool clear(const QString& service, const QString& account) override
    {
        std::lock_guard lock(m_mutex);
        // Clearing a secret that was never stored succeeds as well.
        m_items.remove(service + u'/' + account);
        return true;
    }

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_items;
};
