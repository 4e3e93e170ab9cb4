/*
 * Stores, reads and removes one keyring item through Keychain; of the AuthResult passed to save,
 * only the refresh token is used.
 */
#include "Murlowe/account/TokenStore.h"

#include "Murlowe/base/Keychain.h"

namespace TokenStore {

void save(const AuthResult& result, SecretStore& store)
{
    Keychain::write(result.refreshToken, refreshKey, store);
}

void clearTokens(SecretStore& store)
{
    Keychain::remove(refreshKey, store);
}

std::optional<QString> refreshToken(SecretStore& store)
{
    return Keychain::read(refreshKey, store);
}

} // namespace TokenStore
