#include "Murlowe/update/UpdateSignature.h"

#include <QFile>
#include <sodium.h>

namespace UpdateSignature {

QByteArray header(qint64 build, const QString& architecture)
{
    return "murlowe-update\n" + QByteArray::number(build) + '\n' + architecture.toUtf8() + '\n';
}

std::optional<QByteArray> decodePublicKey(const QString& text)
{
    const QByteArray trimmed = text.trimmed().toLatin1();
    QByteArray key = QByteArray::fromHex(trimmed);
    if (key.size() != kPublicKeyBytes || key.toHex() != trimmed.toLower())
        key = QByteArray::fromBase64(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != kPublicKeyBytes)
        return std::nullopt;
    return key;
}

bool verifyFile(const QString& path, qint64 build, const QString& architecture, const QByteArray& signature,
                const QByteArray& publicKey)
{
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    const QByteArray prefix = header(build, architecture);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(prefix.constData()),
                       static_cast<unsigned long long>(prefix.size()));
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                           static_cast<unsigned long long>(read));
    }
    // final_verify takes a non-const signature pointer; it does not write through it.
    QByteArray signatureCopy = signature;
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(signatureCopy.data()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace UpdateSignature
