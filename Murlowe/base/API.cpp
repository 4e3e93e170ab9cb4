#include "Murlowe/base/API.h"

#include "Murlowe/base/APIError.h"
#include "Murlowe/base/Failure.h"

#include <QPromise>
#include <mutex>

namespace API {
namespace {

// Stands in when nothing was wired: every call fails honestly instead of crashing.
class UnconfiguredClient final : public APIClientProtocol {
public:
    QFuture<AuthResult> login(const QString&, const QString&) override { return failed<AuthResult>(); }
    QFuture<AuthResult> registerAccount(const QString&, const QString&, const QString&) override
    {
        return failed<AuthResult>();
    }
    QFuture<AuthResult> oauthExchange(AuthProvider, const QString&) override { return failed<AuthResult>(); }
    QFuture<AuthResult> appleSignIn(const QString&, const std::optional<QString>&,
                                    const std::optional<QString>&) override
    {
        return failed<AuthResult>();
    }
    QFuture<AuthResult> appleComplete(const QString&) override { return failed<AuthResult>(); }
    QFuture<AuthResult> googleSignIn(const QString&, const QString&, const QString&) override
    {
        return failed<AuthResult>();
    }
    QFuture<AuthResult> yandexSignIn(const QString&) override { return failed<AuthResult>(); }
    QFuture<void> forgotPassword(const QString&) override { return failed<void>(); }
    QFuture<void> resendConfirmation() override { return failed<void>(); }
    QFuture<AuthResult> refresh(const QString&) override { return failed<AuthResult>(); }
    QFuture<Me> me() override { return failed<Me>(); }
    QFuture<Me> updateProfile(const ProfilePatch&) override { return failed<Me>(); }
    QFuture<std::optional<QString>> currentAccessToken() override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<QString> refreshAccessToken() override { return failed<QString>(); }
    QFuture<QList<GlossaryEntry>> glossary() override { return failed<QList<GlossaryEntry>>(); }
    QFuture<GlossaryEntry> upsertGlossary(const QString&, const std::optional<QString>&) override
    {
        return failed<GlossaryEntry>();
    }
    QFuture<GlossaryEntry> removeVariant(const QString&, const QString&) override
    {
        return failed<GlossaryEntry>();
    }
    QFuture<void> deleteGlossary(const QString&) override { return failed<void>(); }
    QFuture<void> submitReport(const QString&, const QString&, const QString&, const QString&,
                               const std::optional<QMap<QString, QString>>&) override
    {
        return failed<void>();
    }
    QFuture<void> sendDeviceInfo() override { return QtFuture::makeReadyFuture(); }

private:
    template <typename T> static QFuture<T> failed()
    {
        QPromise<T> promise;
        QFuture<T> future = promise.future();
        promise.start();
        promise.setException(FailureOf<APIError>(APIError::other(QStringLiteral("no service client"))));
        promise.finish();
        return future;
    }
};

struct State {
    std::mutex mutex;
    ClientFactory factory;
    std::shared_ptr<APIClientProtocol> client;
};

State& state()
{
    static State instance;
    return instance;
}

} // namespace

std::shared_ptr<APIClientProtocol> client()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.client)
        s.client = s.factory ? s.factory() : std::make_shared<UnconfiguredClient>();
    return s.client;
}

void setClient(std::shared_ptr<APIClientProtocol> newClient)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.client = std::move(newClient);
}

void setClientFactory(ClientFactory factory)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
}

} // namespace API
