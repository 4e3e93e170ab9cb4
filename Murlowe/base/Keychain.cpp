#include "Murlowe/base/Keychain.h"

#ifndef MURLOWE_KEYCHAIN_SERVICE
#define MURLOWE_KEYCHAIN_SERVICE "app.murlowe.Murlowe"
#endif

namespace Keychain {

QString service()
{
    return QStringLiteral(MURLOWE_KEYCHAIN_SERVICE);
}

bool write(const QString& value, const QString& key, SecretStore& store)
{
    return store.store(service(), key, value);
}

std::optional<QString> read(const QString& key, SecretStore& store)
{
    return store.lookup(service(), key);
}

bool remove(const QString& key, SecretStore& store)
{
    return store.clear(service(), key);
}

} // namespace Keychain
