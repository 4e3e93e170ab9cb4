#include "FakeNetworkPathSource.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/base/APIError.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/FakeService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
constexpr int kWaitMs = 5000;

// The manager sending through the real HTTP client to the service on loopback.
class GlossarySyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(kEmail, QStringLiteral("secret-pass"), QStringLiteral("Ann"));
        client = std::make_shared<RealAPIClient>(SecretStore::system(), defaults, RealAPIClient::Options());
        QFuture<AuthResult> login = client->login(kEmail, QStringLiteral("secret-pass"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return login.isFinished(); }, kWaitMs));
        manager = std::make_unique<GlossaryManager>(
            store, std::make_unique<GlossaryOutbox>(folder.filePath(QStringLiteral("outbox.json"))), client,
            [this] {
                auto source = std::make_unique<FakeNetworkPathSource>();
                path = source.get();
                return source;
            });
        manager->start();
    }
    void TearDown() override { qunsetenv("MURLOWE_API_BASE"); }

    qsizetype posts() const { return fake.requests("POST", "/api/v1/glossary").size(); }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    GlossaryStore store{folder.filePath(QStringLiteral("glossary.json"))};
    FakeService fake;
    std::shared_ptr<RealAPIClient> client;
    std::unique_ptr<GlossaryManager> manager;
    FakeNetworkPathSource* path = nullptr;
    LogCapture log;
};

TEST_F(GlossarySyncTest, OfflineChangesQueueAndReachTheServiceWhenThePathReturns)
{
    path->report(false);
    manager->addTerm(QStringLiteral("Kubernetes"));
    manager->addVariant(QStringLiteral("Kubernetes"), QStringLiteral("кубер"));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0);

    path->report(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts() == 2 && !manager->isFlushing(); }, kWaitMs));
    const QJsonArray server = fake.glossary(kEmail);
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server[0][QStringLiteral("term")].toString(), QStringLiteral("Kubernetes"));
    ASSERT_EQ(store.all().size(), 1);
    EXPECT_EQ(store.all()[0].id, server[0][QStringLiteral("id")].toString())
        << "the server id replaced the local one";
    EXPECT_EQ(store.all()[0].variants, QStringList{"кубер"});
}

struct RefusalCase {
    const char* name;
    int status;
    bool dropped;
    APIError error;
};

class GlossarySyncRefusal : public GlossarySyncTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(GlossarySyncRefusal, ForbiddenDropsTheChangeOtherRefusalsPauseTheQueue)
{
    const RefusalCase& c = GetParam();
    fake.respond("POST", "/api/v1/glossary", c.status, R"({"detail":"refused"})");
    manager->addTerm(QStringLiteral("Docker"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts() == 1 && !manager->isFlushing(); }, kWaitMs));
    ASSERT_EQ(log.lines().size(), 1);
    const QString expected =
        c.dropped
            ? QStringLiteral("Murlowe glossary outbox: 403 forbidden, drop op local:")
            : QStringLiteral("Murlowe glossary outbox: flush paused — ") + c.error.localizedDescription();
    EXPECT_TRUE(log.lines()[0].startsWith(expected)) << log.lines()[0].toStdString();

    manager->addTerm(QStringLiteral("Redis"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return posts() == (c.dropped ? 2 : 3) && !manager->isFlushing(); }, kWaitMs));
    QStringList terms;
    for (const QJsonValue& entry : fake.glossary(kEmail))
        terms.append(entry[QStringLiteral("term")].toString());
    terms.sort();
    EXPECT_EQ(terms, c.dropped ? QStringList{"Redis"} : (QStringList{"Docker", "Redis"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, GlossarySyncRefusal,
                         testing::Values(RefusalCase{"forbidden", 403, true, APIError::forbidden()},
                                         RefusalCase{"conflict", 409, false, APIError::conflict()},
                                         RefusalCase{"validation", 422, false, APIError::validation()},
                                         RefusalCase{"server_error", 503, false, APIError::serverError(503)}),
                         [](const testing::TestParamInfo<RefusalCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
