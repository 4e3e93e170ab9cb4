/*
 * Passes secrets to and from the caller's SecretStore under one fixed service name; write and read
 * are keep and check reduced to a plain result.
 */
#include "Murlowe/base/Keychain.h"

#ifndef MURLOWE_KEYCHAIN_SERVICE
// Used only when the build sets no name; it must be a string literal for QStringLiteral below.
#define MURLOWE_KEYCHAIN_SERVICE "app.murlowe.Murlowe"
#endif

namespace Keychain {

QString service()
{
    return QStringLiteral(MURLOWE_KEYCHAIN_SERVICE);
}

bool write(const QString& value, const QString& key, SecretStore& store)
{
    return keep(value, key, store) == SecretStore::Access::granted;
}

std::optional<QString> read(const QString& key, SecretStore& store)
{
    return check(key, store).secret;
}

SecretStore::Access keep(const QString& value, const QString& key, SecretStore& store)
{
    return store.store(service(), key, value);
}

SecretStore::Reading check(const QString& key, SecretStore& store)
{
    return store.read(service(), key);
}

bool remove(const QString& key, SecretStore& store)
{
    return store.clear(service(), key);
}

} // namespace Keychain
