#pragma once

#include "Murlowe/base/AuthResult.h"
#include "Murlowe/platform/SecretStore.h"

#include <QString>
#include <optional>

// The refresh token in the keyring item "refresh_token"; the access token is never stored.
// Failures are ignored: callers go on as if the keyring had done its part.
namespace TokenStore {

inline const QString refreshKey = QStringLiteral("refresh_token");

void save(const AuthResult& result, SecretStore& store);
void clearTokens(SecretStore& store);
std::optional<QString> refreshToken(SecretStore& store);

} // namespace TokenStore
