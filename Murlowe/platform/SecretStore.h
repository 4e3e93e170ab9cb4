#pragma once

#include <QString>
#include <optional>

// Short secrets in the user's keyring, one item per (service, account). Synchronous: call it off
// the GUI thread where a prompt or a slow keyring would hurt. Never falls back to plain files.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Creates the item or replaces its secret.
    virtual bool store(const QString& service, const QString& account, const QString& secret) = 0;
    virtual std::optional<QString> lookup(const QString& service, const QString& account) = 0;
    // True when no such item is left, also when there was none.
    virtual bool clear(const QString& service, const QString& account) = 0;

    // The Secret Service of the session bus, through libsecret.
    static SecretStore& system();
};
