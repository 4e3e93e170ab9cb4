#pragma once

#include "Murlowe/platform/SecretStore.h"

#include <QString>
#include <optional>

// Short secrets of this app in the user's keyring: one item per key, all under one service name
// (a build setting, stable across versions, since a changed name loses what is stored): the
// account service's refresh token under "refresh_token", and the password hashes of the accounts
// that live on this computer; the Wayland key injector keeps its restore token under the same
// service itself. Nothing is logged or thrown.
namespace Keychain {

QString service();

// Creates the item or replaces its value; true on success.
bool write(const QString& value, const QString& key, SecretStore& store);
// The stored value, or none when there is no item or the keyring cannot be read.
std::optional<QString> read(const QString& key, SecretStore& store);
// The same two for callers that tell a keyring without the item from one that cannot answer.
SecretStore::Access keep(const QString& value, const QString& key, SecretStore& store);
SecretStore::Reading check(const QString& key, SecretStore& store);
// True when no item is left for the key, also when there was none.
bool remove(const QString& key, SecretStore& store);

} // namespace Keychain
