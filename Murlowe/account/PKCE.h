#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// base64url of RFC 4648 without padding.
QString base64UrlEncoded(const QByteArray& bytes);

namespace OAuthState {

// A fresh 22-character state value, or nothing when the secure generator failed.
std::optional<QString> random();

} // namespace OAuthState

// An S256 verifier and challenge pair of RFC 7636.
struct PKCE {
    QString verifier;
    QString challenge;

    // A new pair from 32 secure random bytes, or nothing when the generator failed.
    static std::optional<PKCE> make();
    static QString challengeFor(const QString& verifier);
};
