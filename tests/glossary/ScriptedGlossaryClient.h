#pragma once

#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/APIError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A glossary service in memory behind the client interface. Every answer arrives on a later turn
// of the event loop; while `hold` is set the calls wait until release() answers them in order.
// Queued failures answer the next calls instead of the service.
class ScriptedGlossaryClient final : public APIClientProtocol {
public:
    QStringList calls; // "upsert Foo fu", "removeVariant S1 fu", "delete S1", "glossary"
    QList<GlossaryEntry> server;
    QList<APIError> failures;
    bool hold = false;

    // Answers the oldest held call; false when none is waiting.
    bool release();
    qsizetype heldCount() const { return m_held.size(); }

    QFuture<QList<GlossaryEntry>> glossary() override;
    QFuture<GlossaryEntry> upsertGlossary(const QString& term,
                                          const std::optional<QString>& variant) override;
    QFuture<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) override;
    QFuture<void> deleteGlossary(const QString& id) override;

    QFuture<AuthResult> login(const QString&, const QString&) override { return unused<AuthResult>(); }
    QFuture<AuthResult> registerAccount(const QString&, const QString&, const QString&) override
    {
        return unused<AuthResult>();
    }
    QFuture<AuthResult> oauthExchange(AuthProvider, const QString&) override { return unused<AuthResult>(); }
    QFuture<AuthResult> appleSignIn(const QString&, const std::optional<QString>&,
                                    const std::optional<QString>&) override
    {
        return unused<AuthResult>();
    }
    QFuture<AuthResult> appleComplete(const QString&) override { return unused<AuthResult>(); }
    QFuture<AuthResult> googleSignIn(const QString&, const QString&, const QString&) override
    {
        return unused<AuthResult>();
    }
    QFuture<AuthResult> yandexSignIn(const QString&) override { return unused<AuthResult>(); }
    QFuture<void> forgotPassword(const QString&) override { return unused<void>(); }
    QFuture<void> resendConfirmation() override { return unused<void>(); }
    QFuture<AuthResult> refresh(const QString&) override { return unused<AuthResult>(); }
    QFuture<Me> me() override { return unused<Me>(); }
    QFuture<Me> updateProfile(const ProfilePatch&) override { return unused<Me>(); }
    QFuture<std::optional<QString>> currentAccessToken() override { return unused<std::optional<QString>>(); }
    QFuture<QString> refreshAccessToken() override { return unused<QString>(); }
    QFuture<void> submitReport(const QString&, const QString&, const QString&, const QString&,
                               const std::optional<QMap<QString, QString>>&) override
    {
        return unused<void>();
    }
    QFuture<void> sendDeviceInfo() override { return unused<void>(); }

private:
    template <typename T> QFuture<T> answer(QString call, std::function<T()> serve);
    template <typename T> static QFuture<T> unused();

    QList<std::function<void()>> m_held;
    QObject m_alive; // answers still on their way die with the client
    int m_nextId = 1;
};
