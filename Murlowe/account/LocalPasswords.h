#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>

class SecretStore;

// The passwords of the accounts that live on this computer, where no service checks them: a
// salted, deliberately slow hash per e-mail address in the keyring, never the password itself.
// Hashing and the keyring work on a thread of their own, one call at a time, so the interface stays
// live and a sign-up is kept before a sign-in that follows it is checked.
class LocalPasswords {
public:
    explicit LocalPasswords(SecretStore& secrets);
    // Waits for the call under way.
    ~LocalPasswords();
    LocalPasswords(const LocalPasswords&) = delete;
    LocalPasswords& operator=(const LocalPasswords&) = delete;

    // Fails with APIError::unauthorized when the address keeps a password and this is not it. An
    // address the keyring answers it keeps none for (an account made before passwords were kept)
    // takes this one. Fails with KeyringError when the keyring cannot be read or will not keep it.
    QFuture<void> signIn(const QString& email, const QString& password);
    // Fails with APIError::conflict when the address already keeps a password, and with
    // KeyringError as signIn() does.
    QFuture<void> signUp(const QString& email, const QString& password);

    // The keyring item that holds an address's hash.
    static QString keyFor(const QString& email);

private:
    // Throws KeyringError when the password is not kept.
    void keep(const QString& email, const QString& password);

    SecretStore& m_secrets;
    QThreadPool m_worker;
};
