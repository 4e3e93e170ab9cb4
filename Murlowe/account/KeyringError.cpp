/*
 * Turns a keyring's refusal into an error kind and that kind into localized text.
 */
#include "Murlowe/account/KeyringError.h"

#include "Murlowe/base/Localization.h"

KeyringError KeyringError::of(SecretStore::Access access)
{
    // Any access other than locked becomes missing, so callers rule out granted first.
    return KeyringError(access == SecretStore::Access::locked ? Kind::locked : Kind::missing);
}

QString KeyringError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::missing:
        return L(QStringLiteral("auth.error.keyring_missing"));
    case Kind::locked:
        return L(QStringLiteral("auth.error.keyring_locked"));
    case Kind::notKept:
        return L(QStringLiteral("auth.error.keyring_not_kept"));
    }
    return {};
}
