#pragma once

#include "Murlowe/base/AuthProvider.h"
#include "Murlowe/base/AuthResult.h"
#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/base/Me.h"
#include "Murlowe/base/ProfilePatch.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The one asynchronous client of the account service. Failing operations finish their future
// with FailureOf<APIError>; currentAccessToken() and sendDeviceInfo() never fail. Calls may
// overlap: an implementation serialises its own state (tokens, one shared refresh).
class APIClientProtocol {
public:
    virtual ~APIClientProtocol() = default;

    virtual QFuture<AuthResult> login(const QString& email, const QString& password) = 0;
    // `name` is the new account's display name.
    virtual QFuture<AuthResult> registerAccount(const QString& email, const QString& password,
                                                const QString& name) = 0;
    virtual QFuture<AuthResult> oauthExchange(AuthProvider provider, const QString& code) = 0;
    virtual QFuture<AuthResult> appleSignIn(const QString& identityToken,
                                            const std::optional<QString>& fullName,
                                            const std::optional<QString>& email) = 0;
    virtual QFuture<AuthResult> appleComplete(const QString& loginCode) = 0;
    virtual QFuture<AuthResult> googleSignIn(const QString& code, const QString& codeVerifier,
                                             const QString& redirectURI) = 0;
    virtual QFuture<AuthResult> yandexSignIn(const QString& code) = 0;
    virtual QFuture<void> forgotPassword(const QString& email) = 0;
    virtual QFuture<void> resendConfirmation() = 0;
    virtual QFuture<AuthResult> refresh(const QString& refreshToken) = 0;
    virtual QFuture<Me> me() = 0;
    virtual QFuture<Me> updateProfile(const ProfilePatch& patch) = 0;
    // The access token held now, asking nothing of the service.
    virtual QFuture<std::optional<QString>> currentAccessToken() = 0;
    virtual QFuture<QString> refreshAccessToken() = 0;
    virtual QFuture<QList<GlossaryEntry>> glossary() = 0;
    // Adds a term (no variant) or one variant to the term of that text; answers the term as the
    // service now holds it.
    virtual QFuture<GlossaryEntry> upsertGlossary(const QString& term,
                                                  const std::optional<QString>& variant) = 0;
    virtual QFuture<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) = 0;
    virtual QFuture<void> deleteGlossary(const QString& id) = 0;
    // kind "auto" or "manual"; inputModel the raw value of the recognition language.
    virtual QFuture<void> submitReport(const QString& kind, const QString& message, const QString& severity,
                                       const QString& inputModel,
                                       const std::optional<QMap<QString, QString>>& context) = 0;
    virtual QFuture<void> sendDeviceInfo() = 0;
};
