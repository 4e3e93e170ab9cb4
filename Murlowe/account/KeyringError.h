#pragma once

#include "Murlowe/platform/SecretStore.h"

#include <QString>

// Why the account on this computer cannot check or keep a password: the keyring is not there, is
// locked, or did not take the password. A sign-in is refused then, never let through unchecked.
// Thrown as FailureOf<KeyringError>.
class KeyringError {
public:
    enum class Kind { missing, locked, notKept };

    explicit KeyringError(Kind kind) : m_kind(kind) {}
    // The error of a keyring that answered with `access` (anything but granted).
    static KeyringError of(SecretStore::Access access);

    Kind kind() const { return m_kind; }
    QString localizedDescription() const;

private:
    Kind m_kind;
};
