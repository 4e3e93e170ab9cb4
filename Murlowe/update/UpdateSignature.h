#pragma once

#include "Murlowe/update/FeedEntry.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Ed25519 signatures of the feed's entries. An entry's signature covers all of it (version and
// notes as the update window shows them, build, architecture, address, length and the archive's
// SHA-256), so it is checked before anything of the entry is shown, and an archive is installed
// only when its digest is the one signed.
namespace UpdateSignature {

inline constexpr qsizetype kPublicKeyBytes = 32;
inline constexpr qsizetype kSignatureBytes = 64;
inline constexpr qsizetype kDigestBytes = 32;

// A public key given as base64 or hex, when it decodes to 32 bytes.
std::optional<QByteArray> decodePublicKey(const QString& text);

// The signature of `entry` by the libsodium secret key `secretKey` (64 bytes).
QByteArray signEntry(const FeedEntry& entry, const QByteArray& secretKey);
bool verifyEntry(const FeedEntry& entry, const QByteArray& signature, const QByteArray& publicKey);

// The SHA-256 of the file at `path`, read as it streams; none on any read error.
std::optional<QByteArray> fileDigest(const QString& path);

} // namespace UpdateSignature
