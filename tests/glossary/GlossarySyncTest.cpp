/*
 * Drives the glossary manager, with its store and outbox on disk, through the real HTTP client
 * against a fake service, and compares the local glossary with the service's. A change made
 * through the manager shows locally at once and waits in the outbox until a flush sends it;
 * reporting the network path as down or up holds the queue back or lets it go. The fake service
 * can be told to give a certain answer or to hold one until it is released, which makes refusals
 * and races repeatable. Client and manager work through the Qt event loop, so a test has to wait
 * with qWaitFor before it checks a result.
 */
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
// An upper limit and not a delay, since qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

// The manager sending through the real HTTP client to the service on loopback.
class GlossarySyncTest : public testing::Test {
protected:
    // The order matters: the service must be listening before its address can go into the
    // environment, and the account must exist before the login. The login has finished before the
    // manager is built, so the manager starts with a client that is signed in.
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
                // The manager owns the source. The fixture keeps a plain pointer to report path
                // changes, set when this factory runs and valid only while the manager keeps the
                // source.
                auto source = std::make_unique<FakeNetworkPathSource>();
                path = source.get();
                return source;
            });
        manager->start();
    }
    // The environment belongs to the whole process, so the address would otherwise leak into tests
    // that run later.
    void TearDown() override { qunsetenv("MURLOWE_API_BASE"); }

    // Counts the requests the service recorded, whatever it answered.
    qsizetype posts() const { return fake.requests("POST", "/api/v1/glossary").size(); }
    qsizetype fetches() const { return fake.requests("GET", "/api/v1/glossary").size(); }

    // "Term[variant,…]" of every entry, sorted.
    static QStringList described(const QList<GlossaryEntry>& entries)
    {
        QStringList result;
        for (const GlossaryEntry& entry : entries)
            result.append(entry.term + QLatin1Char('[') + entry.variants.join(QLatin1Char(',')) +
                          QLatin1Char(']'));
        // Sorting leaves the order of entries out of the comparison. The order of variants inside
        // an entry still counts.
        result.sort();
        return result;
    }
    QStringList localTerms() const { return described(store.all()); }
    QStringList serviceTerms() const
    {
        QList<GlossaryEntry> entries;
        // An entry that cannot be parsed becomes an empty one and shows as [], so it makes the
        // comparison fail instead of dropping out of it.
        for (const QJsonValue& value : fake.glossary(kEmail))
            entries.append(GlossaryEntry::fromJson(value).value_or(GlossaryEntry{}));
        return described(entries);
    }

    // Members are destroyed in reverse order: the manager goes before the client, the service and
    // the store it writes to, and the folder that holds their files goes last.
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
    // Lets pending events run, so that a send started by the two calls above has a chance to show
    // before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0);

    path->report(true);
    // The term and its variant travel as two POSTs. The service records a request before the
    // manager has handled the answer, so the count alone is not enough and the flush must be over
    // as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts() == 2 && !manager->isFlushing(); }, kWaitMs));
    const QJsonArray server = fake.glossary(kEmail);
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server[0][QStringLiteral("term")].toString(), QStringLiteral("Kubernetes"));
    ASSERT_EQ(store.all().size(), 1);
    EXPECT_EQ(store.all()[0].id, server[0][QStringLiteral("id")].toString())
        << "the server id replaced the local one";
    EXPECT_EQ(store.all()[0].variants, QStringList{"кубер"});
}

// The synced term every case starts from.
const QJsonArray kSynced{QJsonObject{{"id", "g1"}, {"term", "Kafka"}, {"variants", QJsonArray{"кафка"}}}};

// What an answer does to the queued change. With done it counts as carried out and nothing is
// logged, with dropped it leaves the queue with a warning, and with paused it stays and is sent
// again by a later flush.
enum class Outcome { done, dropped, paused };

struct RefusalCase {
    const char* name;
    const char* operation; // "upsert", "removeVariant" or "delete"
    int status;
    Outcome outcome;
    // For `done`: the service no longer has the term, as after a deletion on another device.
    bool goneFromService = false;
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class GlossarySyncRefusal : public GlossarySyncTest, public testing::WithParamInterface<RefusalCase> {
protected:
    // The requests that carried the change under test, not the term added behind it.
    qsizetype sent(const QByteArray& method, const QByteArray& route) const
    {
        const QList<RecordedRequest> requests = fake.requests(method, route);
        // The term added later uses the same POST route, so a POST counts only if it carries
        // Docker. A DELETE needs no such check because its route already names the entry.
        return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& request) {
            return request.method != "POST" || request.json().value("term").toString() == "Docker";
        });
    }
};

// Whatever the answer, nothing behind the change waits for good, and the local glossary ends as the
// service's.
TEST_P(GlossarySyncRefusal, OnlyAnswersARetryCanChangePauseTheQueue)
{
    const RefusalCase& c = GetParam();
    const QString operation = QString::fromLatin1(c.operation);
    // Gives the service a term with the known id g1, which the routes below rely on. The refresh
    // then brings the same term into the local glossary.
    fake.setGlossary(kEmail, kSynced);
    QFuture<void> refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    ASSERT_EQ(localTerms(), QStringList{"Kafka[кафка]"});

    const QByteArray method = operation == "upsert" ? "POST" : "DELETE";
    const QByteArray route = operation == "upsert"          ? "/api/v1/glossary"
                             : operation == "removeVariant" ? "/api/v1/glossary/g1/variants"
                                                            : "/api/v1/glossary/g1";
    // Emptied behind the manager's back, so the local glossary still shows the term when its
    // removal is requested.
    if (c.goneFromService)
        fake.setGlossary(kEmail, {});
    // When the term is gone and a 404 is expected, the service's own answer is used. The other
    // answers are scripted and serve one request: a repeated Docker, or the Redis that follows on
    // the same route, gets the normal answer.
    if (!(c.goneFromService && c.status == 404))
        fake.respond(method, route, c.status, R"({"detail":"refused"})");
    const qsizetype fetchesBefore = fetches();
    if (operation == "upsert")
        manager->addTerm(QStringLiteral("Docker"));
    else if (operation == "removeVariant")
        manager->removeVariant(QStringLiteral("g1"), QStringLiteral("кафка"));
    else
        manager->deleteTerm(QStringLiteral("g1"));
    // The first attempt has to be answered before the next term is added, so that the outcome is
    // settled while the change is alone in the queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(method, route) == 1 && !manager->isFlushing(); }, kWaitMs));
    // Starts another flush. It retries a paused change, and it shows that neither a paused nor a
    // dropped change keeps later ones from reaching the service.
    manager->addTerm(QStringLiteral("Redis"));
    // A 403 drops the change as before, without a refresh.
    const qsizetype expectedFetches = c.outcome == Outcome::dropped && c.status != 403 ? 1 : 0;
    // The result is kept rather than asserted at once, so that the message can show the service's
    // terms and the log. The wait accepts at least the expected number of fetches; the exact
    // comparison below catches one too many.
    const bool settled = QTest::qWaitFor(
        [&] {
            return serviceTerms().contains(QStringLiteral("Redis[]")) && !manager->isFlushing() &&
                   fetches() - fetchesBefore >= expectedFetches;
        },
        kWaitMs);
    EXPECT_TRUE(settled) << "service " << serviceTerms().join(' ').toStdString() << "\n"
                         << log.lines().join('\n').toStdString();
    EXPECT_EQ(sent(method, route), c.outcome == Outcome::paused ? 2 : 1)
        << "only a paused change is sent again";
    EXPECT_EQ(fetches() - fetchesBefore, expectedFetches)
        << "a change refused for good is followed by a refresh";
    // Has to come after the fetch count, since it adds a GET of its own. For a 403 it is the first
    // refresh since the change, so it is what brings the local glossary back in line with the
    // service.
    refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished() && !manager->isFlushing(); }, kWaitMs));
    EXPECT_EQ(localTerms(), serviceTerms());

    const QStringList lines = log.lines();
    switch (c.outcome) {
    case Outcome::done:
        // A removal that finds nothing left to remove has reached its goal, so the 404 or 410 must
        // not leave a trace in the log.
        EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        break;
    case Outcome::dropped:
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(
            c.status == 403 ? QStringLiteral("Murlowe glossary outbox: 403 forbidden, drop op ")
                            : QStringLiteral("Murlowe glossary outbox: refused, drop op ")))
            << lines[0].toStdString();
        EXPECT_EQ(log.levelOf(QStringLiteral("drop op")), SystemLog::Level::warning);
        break;
    case Outcome::paused:
        // Exactly one line, because the second attempt is accepted and does not pause the queue
        // again.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Murlowe glossary outbox: flush paused — ")))
            << lines[0].toStdString();
        break;
    }
}

// In this table 408, 429 and the 5xx answers pause the queue, since the same request may succeed
// later. The other refusals would only repeat and drop the change. A 404 or 410 counts as done for
// a removal whose target is gone, while a 404 for an upsert is a refusal like the rest.
INSTANTIATE_TEST_SUITE_P(
    Answers, GlossarySyncRefusal,
    testing::Values(RefusalCase{"upsert_400", "upsert", 400, Outcome::dropped},
                    RefusalCase{"upsert_403", "upsert", 403, Outcome::dropped},
                    RefusalCase{"upsert_404", "upsert", 404, Outcome::dropped},
                    RefusalCase{"upsert_408", "upsert", 408, Outcome::paused},
                    RefusalCase{"upsert_409", "upsert", 409, Outcome::dropped},
                    RefusalCase{"upsert_422", "upsert", 422, Outcome::dropped},
                    RefusalCase{"upsert_429", "upsert", 429, Outcome::paused},
                    RefusalCase{"upsert_503", "upsert", 503, Outcome::paused},
                    RefusalCase{"removeVariant_404", "removeVariant", 404, Outcome::done, true},
                    RefusalCase{"removeVariant_409", "removeVariant", 409, Outcome::dropped},
                    RefusalCase{"removeVariant_422", "removeVariant", 422, Outcome::dropped},
                    RefusalCase{"removeVariant_500", "removeVariant", 500, Outcome::paused},
                    RefusalCase{"delete_404", "delete", 404, Outcome::done, true},
                    RefusalCase{"delete_410", "delete", 410, Outcome::done, true},
                    RefusalCase{"delete_400", "delete", 400, Outcome::dropped},
                    RefusalCase{"delete_409", "delete", 409, Outcome::dropped},
                    RefusalCase{"delete_429", "delete", 429, Outcome::paused}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(GlossarySyncTest, ATermDeletedOnAnotherDeviceDoesNotHoldBackWhatIsQueuedBehindIt)
{
    fake.setGlossary(kEmail, {QJsonObject{{"id", "g1"}, {"term", "Docker"}, {"variants", QJsonArray{}}},
                              QJsonObject{{"id", "g2"}, {"term", "Redis"}, {"variants", QJsonArray{}}}});
    QFuture<void> refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    // With the path down, the three changes below stay queued in the order they are made, the
    // deletion in front.
    path->report(false);
    // Stands for the deletion on the other device. It comes after the refresh, so g1 is still
    // known locally and its deletion can be queued.
    fake.setGlossary(kEmail, {QJsonObject{{"id", "g2"}, {"term", "Redis"}, {"variants", QJsonArray{}}}});
    manager->deleteTerm(QStringLiteral("g1"));
    manager->addTerm(QStringLiteral("Kafka"));
    manager->addVariant(QStringLiteral("Redis"), QStringLiteral("редис"));

    // The service's list has neither Kafka nor the new Redis variant yet, so taking it over as it
    // is would wipe both. Docker must not come back either.
    refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    EXPECT_EQ(localTerms(), (QStringList{"Kafka[]", "Redis[редис]"}))
        << "what waits in the queue stays shown over the service's copy";

    path->report(true);
    const bool settled = QTest::qWaitFor(
        [&] {
            return serviceTerms() == QStringList{"Kafka[]", "Redis[редис]"} && !manager->isFlushing();
        },
        kWaitMs);
    EXPECT_TRUE(settled) << serviceTerms().join(' ').toStdString() << "\n"
                         << log.lines().join('\n').toStdString();
    // The queue is empty by now, so nothing pending can cover up a difference: the same terms must
    // come from the service's own list.
    refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    EXPECT_EQ(localTerms(), (QStringList{"Kafka[]", "Redis[редис]"}));
    // A single request shows that the 404 settled the deletion and that it was not tried again.
    EXPECT_EQ(fake.requests("DELETE", "/api/v1/glossary/g1").size(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("flush paused")).isEmpty())
        << log.lines().join('\n').toStdString();
}

// The add's answer carries the variant; the removal queued behind it must still show.
TEST_F(GlossarySyncTest, AVariantRemovedBeforeItsAddIsAnsweredStaysRemoved)
{
    path->report(false);
    const auto offline = manager->addVariant(QStringLiteral("Helm"), QStringLiteral("хелм"));
    ASSERT_TRUE(offline);
    // The entry still has its local id here. The removal waits behind the add, whose answer brings
    // a server id and the variant that was just removed.
    manager->removeVariant(offline->entry.id, QStringLiteral("хелм"));
    path->report(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return serviceTerms() == QStringList{"Helm[]"} && !manager->isFlushing(); }, kWaitMs));
    EXPECT_EQ(localTerms(), QStringList{"Helm[]"}) << "added and removed offline";

    fake.hold("POST", "/api/v1/glossary");
    const auto inFlight = manager->addVariant(QStringLiteral("Istio"), QStringLiteral("истио"));
    ASSERT_TRUE(inFlight);
    // The add must have reached the service before the removal is made. Otherwise both could still
    // be in the queue together, which is the offline case above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    manager->removeVariant(inFlight->entry.id, QStringLiteral("истио"));
    fake.release("POST", "/api/v1/glossary");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The removal was requested under the local id but has to go out under the id from the
            // add's answer. Istio is the second term created on this service, hence g2.
            return fake.requests("DELETE", "/api/v1/glossary/g2/variants").size() == 1 &&
                   !manager->isFlushing();
        },
        kWaitMs));
    EXPECT_EQ(serviceTerms(), (QStringList{"Helm[]", "Istio[]"}));
    EXPECT_EQ(localTerms(), (QStringList{"Helm[]", "Istio[]"})) << "removed while the add was in flight";
}

struct LateListCase {
    const char* name;
    const char* change; // "delete", "add" or "removeVariant"
    // The sorted form of the glossary that the service, the manager and the file must all end
    // with.
    QStringList expected;
};

void PrintTo(const LateListCase& c, std::ostream* os)
{
    *os << c.name;
}

class GlossarySyncLateList : public GlossarySyncTest, public testing::WithParamInterface<LateListCase> {};

// The service's list, read before a change reached it, comes back only after the change was
// answered: what the user did must survive it on the screen and in the file.
TEST_P(GlossarySyncLateList, AListAnsweredLateDoesNotUndoAChangeAnsweredMeanwhile)
{
    const LateListCase& c = GetParam();
    fake.setGlossary(kEmail, kSynced);
    QFuture<void> refreshed = manager->refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    ASSERT_EQ(localTerms(), QStringList{"Kafka[кафка]"});

    // Fixes the held answer to the list as it was before the change, so that it is out of date
    // when released. It serves one request, and the repeated fetch gets the current list.
    fake.respond("GET", "/api/v1/glossary", 200, QJsonDocument(kSynced).toJson(QJsonDocument::Compact));
    fake.hold("GET", "/api/v1/glossary");
    refreshed = manager->refreshFromServer();
    // The change may start only once the list request has arrived, or the request might be sent
    // after the change and there would be no race to test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    const QString change = QString::fromLatin1(c.change);
    if (change == "delete")
        manager->deleteTerm(QStringLiteral("g1"));
    else if (change == "add")
        manager->addTerm(QStringLiteral("Zebrafish"));
    else
        manager->removeVariant(QStringLiteral("g1"), QStringLiteral("кафка"));
    // The change must be answered in full while the list is still held. If it were still queued,
    // the outbox would cover it and the late list could do no harm.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return serviceTerms() == c.expected && !manager->isFlushing(); }, kWaitMs))
        << serviceTerms().join(' ').toStdString();

    fake.release("GET", "/api/v1/glossary");
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished() && !manager->isFlushing(); }, kWaitMs));
    EXPECT_EQ(described(manager->entries()), c.expected) << "on the screen";
    // A new store reads the file afresh, so an old list written to disk would show even if the
    // entries in memory were right.
    EXPECT_EQ(described(GlossaryStore(folder.filePath(QStringLiteral("glossary.json"))).all()), c.expected)
        << "in the file";
    // The three are the first sync, the held request and its repeat after the change was answered
    // in between.
    EXPECT_EQ(fetches(), 3) << "the late list is asked for again";
}

// Between them the cases catch a deleted term coming back, a new term vanishing and a removed
// variant returning to a term that stays.
INSTANTIATE_TEST_SUITE_P(Changes, GlossarySyncLateList,
                         testing::Values(LateListCase{"deleted_term", "delete", {}},
                                         LateListCase{"added_term", "add", {"Kafka[кафка]", "Zebrafish[]"}},
                                         LateListCase{"removed_variant", "removeVariant", {"Kafka[]"}}),
                         [](const testing::TestParamInfo<LateListCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
