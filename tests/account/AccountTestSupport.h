/*
 * Gives account tests a keyring check, sign-in settings aimed at a fake service, and ways to wait
 * for a QFuture. The waiting helpers build on one another: settle runs Qt events until the future
 * has finished, and valueOf and errorOf call it before they take the result or the failure.
 */
#pragma once

#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/base/APIError.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestEnvironment.h"

#include <QFuture>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace AccountTest {

constexpr int kWaitMs = 10000;

// Why the Secret Service cannot be used here, or empty.
inline QString missingKeyring()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no D-Bus session with a Secret Service: run inside tools/test-env");
    SecretStore& store = SecretStore::system();
    const QString service = QStringLiteral("murlowe.tests.probe");
    // A trial write shows more than a bus address does: the service has to accept an item before a
    // test relies on it.
    if (store.store(service, QStringLiteral("probe"), QStringLiteral("x")) != SecretStore::Access::granted)
        return QStringLiteral("the Secret Service refuses to store an item");
    store.clear(service, QStringLiteral("probe"));
    return {};
}

// The built-in sign-in settings with every browser endpoint on the fake service.
inline OAuthClientSettings oauthSettingsFor(const FakeService& fake)
{
    // Whatever is not overwritten below keeps its built-in value.
    OAuthClientSettings settings = OAuthClientSettings::builtIn();
    const QString base = fake.baseUrl().toString();
    settings.googleAuthorizeEndpoint = QUrl(base + QStringLiteral("/oauth/google/authorize"));
    settings.googleClientID = fake.googleClientId();
    // Derived from the same fake ID as the line above, so the two agree.
    settings.googleReversedClientID = OAuthClientSettings::reversed(fake.googleClientId());
    settings.yandexAuthorizeEndpoint = QUrl(base + QStringLiteral("/oauth/yandex/authorize"));
    settings.appleAuthorizeEndpoint = QUrl(base + QStringLiteral("/oauth/apple/authorize"));
    settings.appleCallbackURL = QUrl(base + QStringLiteral("/api/v1/auth/apple/callback"));
    return settings;
}

template <typename T> bool settle(const QFuture<T>& future)
{
    // A failed future counts as finished too; false means that the time ran out.
    return QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs);
}

template <typename T> T valueOf(QFuture<T> future)
{
    EXPECT_TRUE(settle(future));
    return future.result();
}

// The APIError a future failed with, or none when it succeeded.
template <typename T> std::optional<APIError> errorOf(QFuture<T> future)
{
    EXPECT_TRUE(settle(future));
    try {
        future.waitForFinished();
        // QFuture<void> has no result() to fetch; for it waitForFinished() alone rethrows the
        // stored failure.
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (const FailureOf<APIError>& failure) {
        // Other exception types are not caught here and reach the test.
        return failure.error();
    }
    return std::nullopt;
}

} // namespace AccountTest
