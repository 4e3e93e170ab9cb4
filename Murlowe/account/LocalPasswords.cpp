/*
 * Checks and stores passwords as libsodium hash strings in the keyring. signIn() and signUp()
 * queue their work on a one-thread pool, where the address's item is read first; the outcome then
 * depends on whether a hash is there, and keep() writes a new one. Failures are thrown inside the
 * task and reach the caller through its QFuture.
 */
#include "Murlowe/account/LocalPasswords.h"

#include "Murlowe/account/KeyringError.h"
#include "Murlowe/base/APIError.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/Keychain.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/platform/SystemLog.h"

#include <QtConcurrent>
#include <sodium.h>

namespace {

// The UTF-8 form of a password, wiped when it goes out of scope.
class PasswordBytes {
public:
    explicit PasswordBytes(const QString& password) : m_bytes(password.toUtf8()) {}
    ~PasswordBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    // The wipe relies on this buffer having one owner: with a shared QByteArray, data() would
    // detach and the zeros would land in a fresh copy.
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;

    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

std::optional<QString> hashOf(const QString& password)
{
    const PasswordBytes bytes(password);
    // The text holds the salt and the cost limits next to the hash, so matches() needs nothing
    // else to verify it.
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(hash, bytes.data(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt; // out of memory
    return QString::fromLatin1(hash);
}

bool matches(const QString& hash, const QString& password)
{
    const PasswordBytes bytes(password);
    const QByteArray stored = hash.toLatin1();
    return crypto_pwhash_str_verify(stored.constData(), bytes.data(), bytes.size()) == 0;
}

} // namespace

LocalPasswords::LocalPasswords(SecretStore& secrets) : m_secrets(secrets)
{
    // A single thread keeps queued calls in order: the read and the write of one task are never
    // interleaved with another's.
    m_worker.setMaxThreadCount(1);
    if (sodium_init() < 0)
        SystemLog::error(QStringLiteral("Murlowe: libsodium could not start"));
}

LocalPasswords::~LocalPasswords()
{
    // Queued tasks use this object and m_secrets, so they must end before the members go.
    m_worker.waitForDone();
}

QString LocalPasswords::keyFor(const QString& email)
{
    return QStringLiteral("local_password:") + Unicode::lowercased(email.trimmed());
}

QFuture<void> LocalPasswords::signIn(const QString& email, const QString& password)
{
    return QtConcurrent::run(&m_worker, [this, email, password] {
        const SecretStore::Reading kept = Keychain::check(keyFor(email), m_secrets);
        // A refusal must stop here, before the empty secret could be taken for an address without
        // a password.
        if (kept.access != SecretStore::Access::granted)
            throwFailure(KeyringError::of(kept.access));
        if (!kept.secret) {
            keep(email, password);
            return;
        }
        if (!matches(*kept.secret, password))
            throwFailure(APIError::unauthorized());
    });
}

QFuture<void> LocalPasswords::signUp(const QString& email, const QString& password)
{
    return QtConcurrent::run(&m_worker, [this, email, password] {
        const SecretStore::Reading kept = Keychain::check(keyFor(email), m_secrets);
        if (kept.access != SecretStore::Access::granted)
            throwFailure(KeyringError::of(kept.access));
        if (kept.secret)
            throwFailure(APIError::conflict());
        keep(email, password);
    });
}

void LocalPasswords::keep(const QString& email, const QString& password)
{
    const std::optional<QString> hash = hashOf(password);
    if (!hash) {
        SystemLog::error(QStringLiteral("Murlowe: the password of the account on this computer could not be "
                                        "hashed (out of memory)"));
        throwFailure(KeyringError(KeyringError::Kind::notKept));
    }
    // An account whose password is not kept would let any password in next time.
    const SecretStore::Access kept = Keychain::keep(*hash, keyFor(email), m_secrets);
    // Locked is reported as such, since unlocking can help; any other refusal of the write, a
    // missing keyring included, becomes notKept.
    if (kept == SecretStore::Access::locked)
        throwFailure(KeyringError::of(kept));
    if (kept != SecretStore::Access::granted)
        throwFailure(KeyringError(KeyringError::Kind::notKept));
}
