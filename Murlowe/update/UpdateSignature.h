#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Ed25519 signatures of update archives. The signed message is a header naming the build and the
// architecture followed by the archive's bytes (hashed as it streams, Ed25519ph), so a genuine
// archive cannot be offered again under another build number.
namespace UpdateSignature {

inline constexpr qsizetype kPublicKeyBytes = 32;

// "murlowe-update\n<build>\n<architecture>\n"
QByteArray header(qint64 build, const QString& architecture);

// A public key given as base64 or hex, when it decodes to 32 bytes.
std::optional<QByteArray> decodePublicKey(const QString& text);

// Whether the file at `path` carries `signature` by `publicKey` for that build and architecture.
// Reads the whole file; false on any read error.
bool verifyFile(const QString& path, qint64 build, const QString& architecture, const QByteArray& signature,
                const QByteArray& publicKey);

} // namespace UpdateSignature
