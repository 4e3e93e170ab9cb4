#pragma once

#include <QString>
#include <optional>

// Short secrets in the user's keyring, one item per (service, account). Synchronous: call it off
// the GUI thread where a slow keyring would hurt. Never falls back to plain files, and never waits
// on an unlock prompt: a locked keyring is answered as locked at once.
class SecretStore {
public:
    // How the keyring answered.
    enum class Access {
        granted, // the call went through
        missing, // no Secret Service answers on the session bus
        locked,  // the keyring that holds the item (or would take it) is locked
    };
    struct Reading {
        Access access = Access::granted;
        std::optional<QString> secret; // with granted access: the item's secret, none without an item
    };

    virtual ~SecretStore() = default;

    // Creates the item or replaces its secret.
    virtual Access store(const QString& service, const QString& account, const QString& secret) = 0;
    virtual Reading read(const QString& service, const QString& account) = 0;
    // True when no such item is left, also when there was none.
    virtual bool clear(const QString& service, const QString& account) = 0;

    // The secret, or none when there is no item or the keyring cannot be read.
    std::optional<QString> lookup(const QString& service, const QString& account)
    {
        return read(service, account).secret;
    }

    // The Secret Service of the session bus, through libsecret.
    static SecretStore& system();
};
