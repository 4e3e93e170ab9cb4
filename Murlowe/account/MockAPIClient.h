#pragma once

#include "Murlowe/account/LocalPasswords.h"
#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/Scheduler.h"

#include <list>

class LocalGlossary;
class SecretStore;

// The client of the account that lives on this computer (the demo client), where no service is
// configured: e-mail sign-ins are checked against the password kept for the address and answered
// after a short pause with made-up tokens, the profile is the stored one (user.json) or a demo
// profile, the glossary operations act on the local glossary, and a problem report fails, since
// nothing here could receive it. Main thread.
class MockAPIClient final : public APIClientProtocol {
public:
    MockAPIClient(LocalGlossary& glossary, SecretStore& secrets, Scheduler& scheduler);

    static constexpr double kPauseSeconds = 0.15;
    static QString demoEmail(AuthProvider provider);
    static QString nameFor(const QString& email);

    QFuture<AuthResult> login(const QString& email, const QString& password) override;
    QFuture<AuthResult> registerAccount(const QString& email, const QString& password,
                                        const QString& name) override;
    QFuture<AuthResult> oauthExchange(AuthProvider provider, const QString& code) override;
    QFuture<AuthResult> appleSignIn(const QString& identityToken, const std::optional<QString>& fullName,
                                    const std::optional<QString>& email) override;
    QFuture<AuthResult> appleComplete(const QString& loginCode) override;
    QFuture<AuthResult> googleSignIn(const QString& code, const QString& codeVerifier,
                                     const QString& redirectURI) override;
    QFuture<AuthResult> yandexSignIn(const QString& code) override;
    QFuture<void> forgotPassword(const QString& email) override;
    QFuture<void> resendConfirmation() override;
    QFuture<AuthResult> refresh(const QString& refreshToken) override;
    QFuture<Me> me() override;
    QFuture<Me> updateProfile(const ProfilePatch& patch) override;
    QFuture<std::optional<QString>> currentAccessToken() override;
    QFuture<QString> refreshAccessToken() override;
    QFuture<QList<GlossaryEntry>> glossary() override;
    QFuture<GlossaryEntry> upsertGlossary(const QString& term,
                                          const std::optional<QString>& variant) override;
    QFuture<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) override;
    QFuture<void> deleteGlossary(const QString& id) override;
    QFuture<void> submitReport(const QString& kind, const QString& message, const QString& severity,
                               const QString& inputModel,
                               const std::optional<QMap<QString, QString>>& context) override;
    QFuture<void> sendDeviceInfo() override;

private:
    template <typename T> QFuture<T> afterPause(std::function<T()> answer);
    QFuture<AuthResult> signIn(AuthProvider provider, const std::optional<QString>& email,
                               const std::optional<QString>& displayName, bool isNew);
    // An e-mail sign-in answered once `check` has passed; its failure is the answer's.
    QFuture<AuthResult> checkedSignIn(std::function<QFuture<void>()> check, const QString& email,
                                      const std::optional<QString>& displayName);
    Me profile() const;

    LocalGlossary& m_glossary;
    LocalPasswords m_passwords;
    Scheduler& m_scheduler;
    // Pauses under way; a finished one is dropped at the next pause.
    std::list<std::pair<ScheduledCall, std::shared_ptr<bool>>> m_pauses;
};
