/*
 * Signs and verifies feed entries with libsodium, decodes the public key and hashes files. Signing
 * and verifying both work on the bytes of signedMessage(), so any change to those bytes
 * invalidates existing signatures.
 */
#include "Murlowe/update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <sodium.h>

namespace UpdateSignature {

std::optional<QByteArray> decodePublicKey(const QString& text)
{
    const QByteArray trimmed = text.trimmed().toLatin1();
    QByteArray key = QByteArray::fromHex(trimmed);
    // fromHex() skips characters that are not hex digits, so the size alone proves nothing; the
    // key must also convert back to the same text. 64 hex digits give 32 bytes and pass, in either
    // case; other text is tried as base64.
    if (key.size() != kPublicKeyBytes || key.toHex() != trimmed.toLower())
        key = QByteArray::fromBase64(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != kPublicKeyBytes)
        return std::nullopt;
    return key;
}

QByteArray signEntry(const FeedEntry& entry, const QByteArray& secretKey)
{
    // sodium_init() returns 1 when it has already run, so only a negative result is a failure. The
    // key's size is checked because libsodium reads a fixed number of bytes from the bare pointer.
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    const QByteArray message = entry.signedMessage();
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool verifyEntry(const FeedEntry& entry, const QByteArray& signature, const QByteArray& publicKey)
{
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const QByteArray message = entry.signedMessage();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

std::optional<QByteArray> fileDigest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

} // namespace UpdateSignature
