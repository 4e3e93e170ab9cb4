/*
 * Follows glossary changes from the manager into the local store and the outbox file, through the
 * send loop to a scripted service, and back as server ids and merged lists. A change is stored and
 * queued at once and sent later from the event loop, so tests look at the queue before they let
 * events run and at the client's calls after. A fake network path holds sending back, and the
 * scripted client can fail calls or hold their answers to create overlaps. The fixture's store,
 * client and log are shared with the manager, while the outbox is read again from disk.
 */
#include "Murlowe/glossary/GlossaryManager.h"

#include "FakeNetworkPathSource.h"
#include "ScriptedGlossaryClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GlossaryManagerTest : public testing::Test {
protected:
    GlossaryManagerTest() {}

    // Built on first use, so a test can fill the store before the manager reads it.
    GlossaryManager& manager()
    {
        if (!m_manager) {
            m_manager = std::make_unique<GlossaryManager>(
                store,
                std::make_unique<GlossaryOutbox>(m_dir.filePath(QStringLiteral("glossary_outbox.json"))),
                client, [this] {
                    // The manager owns each source; the raw pointer is kept so that a test can
                    // switch the path, and it is valid only while the manager keeps the source.
                    auto source = std::make_unique<FakeNetworkPathSource>();
                    sources.append(source.get());
                    return source;
                });
        }
        return *m_manager;
    }

    // Opens the file anew, so checks see what was really saved and not what the manager holds in
    // memory.
    GlossaryOutbox reopenedOutbox() const
    {
        return GlossaryOutbox(m_dir.filePath(QStringLiteral("glossary_outbox.json")));
    }

    // Lets the scheduled flush run and waits for the send loop to end.
    void settle()
    {
        // The spy has to be in place before events run, or a flush that ends within the first
        // processEvents would be missed.
        QSignalSpy finished(&manager(), &GlossaryManager::flushFinished);
        QCoreApplication::processEvents();
        // Waits at most two seconds and does not fail on a timeout, so the checks after settle()
        // are what notice an unfinished flush.
        if (manager().isFlushing() || finished.isEmpty())
            finished.wait(2000);
        QCoreApplication::processEvents();
    }

    // Writes each entry on one line, such as S1=Kafka[кафка], in the order of the store.
    QStringList terms() const
    {
        QStringList result;
        for (const auto& entry : store.all())
            result.append(entry.id + QStringLiteral("=") + entry.term + QStringLiteral("[") +
                          entry.variants.join(QLatin1Char(',')) + QStringLiteral("]"));
        return result;
    }

    // The folder comes first because the store's path is made from it. The manager comes last, so
    // it is destroyed while the store and the log still exist.
    QTemporaryDir m_dir;
    GlossaryStore store{m_dir.filePath(QStringLiteral("glossary.json"))};
    std::shared_ptr<ScriptedGlossaryClient> client = std::make_shared<ScriptedGlossaryClient>();
    QList<FakeNetworkPathSource*> sources;
    LogCapture log;
    std::unique_ptr<GlossaryManager> m_manager;
};

TEST_F(GlossaryManagerTest, BlankInputChangesNothing)
{
    EXPECT_FALSE(manager().addTerm(QStringLiteral(" \t\n")));
    EXPECT_FALSE(manager().addVariant(QStringLiteral("Kafka"), QStringLiteral("  ")));
    // A blank term cannot be added through the manager, so it is put straight into the store.
    store.replaceAll({{"S1", " ", {}}});
    EXPECT_FALSE(manager().addVariant(QStringLiteral(" "), QStringLiteral("variant")))
        << "a blank term from the service is refused, not a crash";
    // Gives a flush scheduled by mistake the chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reopenedOutbox().isEmpty());
    EXPECT_TRUE(client->calls.isEmpty());
}

TEST_F(GlossaryManagerTest, AddingAKnownTermQueuesTheTypedSpellingUnderTheExistingId)
{
    store.replaceAll({{"S1", "Kubernetes", {"кубер"}}});
    // The lookup trims the input and ignores case, so this finds S1 and adds no second entry.
    const auto result = manager().addTerm(QStringLiteral(" KUBERNETES "));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->wasNewTerm);
    EXPECT_EQ(result->entry, (GlossaryEntry{"S1", "Kubernetes", {"кубер"}}));
    // The stored spelling stays Kubernetes, while the queue carries the spelling as typed, without
    // its spaces.
    EXPECT_EQ(reopenedOutbox().ops(),
              QList<GlossaryOp>{GlossaryOp::upsert("S1", "KUBERNETES", std::nullopt)});
    settle();
    EXPECT_EQ(client->calls, QStringList{"upsert KUBERNETES"});
    EXPECT_TRUE(reopenedOutbox().isEmpty());
}

TEST_F(GlossaryManagerTest, VariantOfAnUnknownTermCreatesItAndTheServerIdReplacesTheLocalOne)
{
    // The spy comes before the change, because the new list is published within addVariant itself.
    QSignalSpy published(&manager(), &GlossaryManager::entriesChanged);
    const auto result = manager().addVariant(QStringLiteral("Kafka"), QStringLiteral(" кафка "));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->wasNewTerm);
    EXPECT_TRUE(GlossaryStore::isLocalId(result->entry.id));
    EXPECT_EQ(manager().entries(), store.all());
    EXPECT_EQ(published.size(), 1);
    // The creation is still unsent, so the removal is queued behind it under the local id.
    manager().removeVariant(result->entry.id, QStringLiteral("кафка"));
    EXPECT_EQ(reopenedOutbox().ops(),
              (QList<GlossaryOp>{GlossaryOp::upsert(result->entry.id, "Kafka", "кафка"),
                                 GlossaryOp::removeVariant(result->entry.id, "кафка")}));
    settle();
    // The first answer brings S1, and the local id in the waiting removal has to be replaced
    // before that is sent, or the service would not know the term.
    EXPECT_EQ(client->calls, (QStringList{"upsert Kafka кафка", "removeVariant S1 кафка"}))
        << "the change queued behind the creation goes out with the server id";
    EXPECT_EQ(manager().entries().value(0).id, QStringLiteral("S1"));
}

TEST_F(GlossaryManagerTest, OfflineChangesWaitAndGoOutInOrderWhenThePathReturns)
{
    manager().start();
    manager().start();
    ASSERT_EQ(sources.size(), 1) << "one monitor however often it starts";
    EXPECT_EQ(sources[0]->starts, 1);
    sources[0]->report(false);
    manager().addTerm(QStringLiteral("Alpha"));
    manager().addTerm(QStringLiteral("Beta"));
    // New terms go to the front of the store, so index 1 is Alpha. Its creation has not been sent,
    // so creation and deletion cancel each other out.
    manager().deleteTerm(store.all().at(1).id);
    manager().addVariant(QStringLiteral("Beta"), QStringLiteral("бета"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(client->calls.isEmpty());
    // What remains is the creation of Beta and its variant: two operations on one term, kept apart
    // and in order.
    EXPECT_EQ(reopenedOutbox().ops().size(), 2) << "the deleted unsent creation folded away";

    sources[0]->report(true);
    settle();
    EXPECT_EQ(client->calls, (QStringList{"upsert Beta", "upsert Beta бета"}));
    // Only the change from offline to online starts a flush, not a repeated report.
    sources[0]->report(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(client->calls.size(), 2) << "staying online triggers nothing";
}

TEST_F(GlossaryManagerTest, ForbiddenDropsTheChangeAndOtherFailuresPauseTheQueue)
{
    store.replaceAll({{"S1", "Kafka", {"кафка"}}, {"S2", "Redis", {}}});
    // One failure is used up per call: the first call gets the 403 and the second the 503.
    client->failures = {APIError::forbidden(), APIError::serverError(503)};
    manager().removeVariant(QStringLiteral("S1"), QStringLiteral("кафка"));
    manager().addTerm(QStringLiteral("Docker"));
    manager().deleteTerm(QStringLiteral("S2"));
    settle();
    // The loop goes on after the 403 but stops at the 503, so the deletion of S2 is not even
    // tried.
    EXPECT_EQ(client->calls, (QStringList{"removeVariant S1 кафка", "upsert Docker"}));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0], QStringLiteral("Murlowe glossary outbox: 403 forbidden, drop op S1"));
    EXPECT_EQ(log.lines()[1], QStringLiteral("Murlowe glossary outbox: flush paused — ") +
                                  APIError::serverError(503).localizedDescription());
    EXPECT_EQ(reopenedOutbox().ops().size(), 2) << "the failed change and the one behind it wait";

    // A new change starts the paused queue again from its head, so Docker is sent a second time
    // before the two behind it.
    manager().addTerm(QStringLiteral("Go"));
    settle();
    EXPECT_EQ(client->calls.mid(2), (QStringList{"upsert Docker", "delete S2", "upsert Go"}));
    EXPECT_TRUE(reopenedOutbox().isEmpty());
}

TEST_F(GlossaryManagerTest, AnswerWithTheSameIdStillStoresTheServerVersion)
{
    store.replaceAll({{"S1", "Kafka", {}}});
    // The service knows a variant that this machine lacks, so its answer differs from the local
    // entry although the id is the same.
    client->server = {{"S1", "Kafka", {"kafka-old"}}};
    manager().addVariant(QStringLiteral("Kafka"), QStringLiteral("кафка"));
    settle();
    // Had the answer been skipped because the id did not change, kafka-old would be missing here.
    EXPECT_EQ(terms(), QStringList{"S1=Kafka[kafka-old,кафка]"});
}

TEST_F(GlossaryManagerTest, ChangesMadeWhileACallIsInFlightAreNeverDropped)
{
    // Calls now wait for release(), which keeps a change in flight for as long as the test needs.
    client->hold = true;
    manager().addTerm(QStringLiteral("Alpha"));
    QCoreApplication::processEvents();
    ASSERT_EQ(client->heldCount(), 1);
    // Queued while Alpha is unanswered. When that answer removes Alpha from the queue, it must not
    // take Beta with it.
    manager().addTerm(QStringLiteral("Beta"));
    QCoreApplication::processEvents();
    // Events run after each release, because the next call is sent only once the previous answer
    // is handled.
    while (client->release())
        QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().isFlushing(); }, 2000));
    EXPECT_EQ(client->calls, (QStringList{"upsert Alpha", "upsert Beta"}));
    EXPECT_TRUE(reopenedOutbox().isEmpty());
    EXPECT_EQ(terms(), (QStringList{"S2=Beta[]", "S1=Alpha[]"}));
}

TEST_F(GlossaryManagerTest, TermDeletedWhileItsCreationIsInFlightIsDeletedOnTheServer)
{
    client->hold = true;
    const auto added = manager().addTerm(QStringLiteral("Alpha"));
    QCoreApplication::processEvents();
    ASSERT_EQ(client->heldCount(), 1);
    // The creation is already on its way, so it cannot be cancelled against the deletion as an
    // unsent one would be; the deletion has to be queued and sent.
    manager().deleteTerm(added->entry.id);
    client->release();
    // One held call again means that the creation was answered and the deletion has gone out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->heldCount() == 1; }, 2000));
    EXPECT_TRUE(store.all().isEmpty()) << "the answer does not bring the term back";
    client->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manager().isFlushing(); }, 2000));
    // The deletion was queued under the local id and must go out with the id from the answer.
    EXPECT_EQ(client->calls, (QStringList{"upsert Alpha", "delete S1"}));
    EXPECT_TRUE(client->server.isEmpty());
    EXPECT_TRUE(manager().entries().isEmpty());
}

TEST_F(GlossaryManagerTest, RefreshKeepsPendingLocalTermsAndQueuedDeletions)
{
    client->server = {{"S1", "Kafka", {"кафка"}}, {"S2", "Docker", {}}, {"S3", "Redis", {}}};
    sources.clear();
    manager().start();
    // Offline, the queue stays put while the refresh still asks for the list, so the merge meets
    // changes not yet sent.
    sources[0]->report(false);
    store.replaceAll({{"S2", "Docker", {}}, {"S3", "Redis", {}}});
    manager().deleteTerm(QStringLiteral("S3"));
    const auto pending = manager().addTerm(QStringLiteral("Local"));
    // Kafka is not in the local store yet, so this makes a new local term. The refresh then brings
    // S1 with the same name, and the two must become one entry.
    const auto known = manager().addTerm(QStringLiteral("KAFKA"));
    // Put into the store with no operation in the queue, so nothing marks it as pending and the
    // refresh drops it.
    store.upsertEntry({"local:orphan", "Orphan", {}});

    QFuture<void> refreshed = manager().refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));
    EXPECT_EQ(terms(), (QStringList{"S1=Kafka[кафка]", "S2=Docker[]", pending->entry.id + "=Local[]"}))
        << "server first; the deleted term stays gone; the pending local term is kept; the rest is replaced";
    EXPECT_TRUE(known->wasNewTerm);

    sources[0]->report(true);
    settle();
    // The first call was the list and is skipped here. The three changes go out in the order they
    // were made.
    EXPECT_EQ(client->calls.mid(1), (QStringList{"delete S3", "upsert Local", "upsert KAFKA"}));
    // S3 is now the id given to Local, not the deleted Redis, and sending KAFKA has added no
    // second Kafka.
    EXPECT_EQ(terms(), (QStringList{"S1=Kafka[кафка]", "S2=Docker[]", "S3=Local[]"}));
}

// The files as a stop between writing the outbox and the store leaves them: the store catches up
// when the manager starts, so no change of the user is lost to the next refresh.
TEST_F(GlossaryManagerTest, TheStoreCatchesUpWithTheQueueAtStart)
{
    struct Case {
        const char* name;
        QList<GlossaryEntry> stored;
        QList<GlossaryOp> queued;
        QStringList expected;
    };
    // The queue decides wherever the two files differ. A variant is added to or removed from the
    // entry with the same id, ignoring case for removal, and the stored spelling of the term
    // stays. A local id with no queued operation is the trace of an unsent term that was deleted,
    // so it goes. When the queue already has S7 for a term stored as local:A, the entry takes over
    // S7 and then the changes queued for it.
    const QList<Case> cases{
        {"added term",
         {{"S1", "Kafka", {}}},
         {GlossaryOp::upsert("local:A", "Docker", std::nullopt)},
         {"local:A=Docker[]", "S1=Kafka[]"}},
        {"added variant",
         {{"S1", "Kafka", {}}},
         {GlossaryOp::upsert("S1", "KAFKA", "кафка")},
         {"S1=Kafka[кафка]"}},
        {"removed variant",
         {{"S1", "Kafka", {"кафка", "каф"}}},
         {GlossaryOp::removeVariant("S1", "КАФКА")},
         {"S1=Kafka[каф]"}},
        {"deleted term",
         {{"S1", "Kafka", {}}, {"S2", "Go", {}}},
         {GlossaryOp::deleteTerm("S1")},
         {"S2=Go[]"}},
        {"deleted term never sent", {{"local:A", "Docker", {}}}, {}, {}},
        {"the service's id queued first",
         {{"local:A", "Docker", {"доке"}}},
         {GlossaryOp::upsert("S7", "Docker", "докер"), GlossaryOp::removeVariant("S7", "доке")},
         {"S7=Docker[докер]"}},
        {"in step already",
         {{"local:A", "Docker", {"докер"}}, {"S1", "Kafka", {}}},
         {GlossaryOp::upsert("local:A", "Docker", "докер"), GlossaryOp::upsert("S1", "Kafka", std::nullopt)},
         {"local:A=Docker[докер]", "S1=Kafka[]"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString storePath = dir.filePath(QStringLiteral("glossary.json"));
        const QString outboxPath = dir.filePath(QStringLiteral("glossary_outbox.json"));
        GlossaryStore(storePath).replaceAll(c.stored);
        {
            // The scope ends before the manager opens the same file, so two outbox objects do not
            // share it.
            GlossaryOutbox outbox(outboxPath);
            for (const GlossaryOp& op : c.queued) {
                if (op.kind == GlossaryOp::Kind::upsert)
                    outbox.enqueueUpsert(op.localId, op.term, op.variant);
                else if (op.kind == GlossaryOp::Kind::removeVariant)
                    outbox.enqueueRemoveVariant(op.localId, *op.variant);
                else
                    outbox.enqueueDelete(op.localId);
            }
        }
        GlossaryStore reopened(storePath);
        // Building the manager is enough for the store to catch up; start() is not called.
        GlossaryManager started(reopened, std::make_unique<GlossaryOutbox>(outboxPath), client,
                                [] { return std::make_unique<FakeNetworkPathSource>(); });
        QStringList found;
        // Read from the file again, to show that the repaired store was saved and not only changed
        // in memory.
        for (const auto& entry : GlossaryStore(storePath).all())
            found.append(entry.id + QStringLiteral("=") + entry.term + QStringLiteral("[") +
                         entry.variants.join(QLatin1Char(',')) + QStringLiteral("]"));
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(started.entries(), reopened.all()) << c.name;
        EXPECT_EQ(GlossaryOutbox(outboxPath).ops(), c.queued) << c.name << ": the queue is left as it was";
    }
}

// Each list answer comes after a change of this machine was answered, so none of the three may be
// merged: what changed on another device comes in with one more list, asked for once the queue is
// out, rather than waiting for the next refresh.
TEST_F(GlossaryManagerTest, AListOverlappedOnEveryTryIsAskedForOnceMoreAfterTheQueue)
{
    client->server = {{"R1", "Remote", {}}};
    client->hold = true;
    // Releases one answer and then runs several turns of events, so that what it sets off, such as
    // the next call, is sent before the test goes on.
    const auto answerNext = [this] {
        ASSERT_TRUE(client->release());
        for (int turn = 0; turn < 8; ++turn)
            QCoreApplication::processEvents();
    };
    manager().addTerm(QStringLiteral("Alpha"));
    QCoreApplication::processEvents();
    QFuture<void> refreshed = manager().refreshFromServer();
    // Alpha is answered while the first list is out, which spoils that list; it is asked for
    // again, and Beta's answer spoils the second. Gamma does the same to the third after the loop,
    // and the fourth list comes with no change in between.
    for (const char* term : {"Beta", "Gamma"}) {
        answerNext(); // the change sent before the list was asked for
        manager().addTerm(QString::fromLatin1(term));
        QCoreApplication::processEvents();
        answerNext(); // the list, which may predate that change
    }
    // Answers Gamma, the third list and the extra one that follows the queue.
    while (client->heldCount() > 0)
        answerNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));
    // Four lists in all: three tries that were overlapped and the one that is merged and brings in
    // Remote.
    EXPECT_EQ(client->calls, (QStringList{"upsert Alpha", "glossary", "upsert Beta", "glossary",
                                          "upsert Gamma", "glossary", "glossary"}));
    EXPECT_EQ(terms(), (QStringList{"R1=Remote[]", "S1=Alpha[]", "S2=Beta[]", "S3=Gamma[]"}));
    EXPECT_EQ(manager().entries(), store.all());
}

TEST_F(GlossaryManagerTest, FailedRefreshRepublishesTheStoreAndLogsWhy)
{
    // The list is the only call made here, so it is the one that fails.
    client->failures = {APIError::network()};
    store.replaceAll({{"S1", "Kafka", {}}});
    QSignalSpy published(&manager(), &GlossaryManager::entriesChanged);
    QFuture<void> refreshed = manager().refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));
    // The list is published even though nothing changed, so listeners hear of the end of a failed
    // refresh too.
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(manager().entries(), store.all());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Murlowe glossary: refresh failed — ") +
                                       APIError::network().localizedDescription()});
}

// A folder in place of each file makes every save fail, whoever runs the test.
TEST_F(GlossaryManagerTest, FailedSavesAreLoggedOnceEachAndTheChangeStaysQueued)
{
    manager().start();
    // Offline, the change cannot be sent, so it remains in memory while neither file can be
    // written.
    sources[0]->report(false);
    const QDir folder(m_dir.path());
    for (const QString& name : {QStringLiteral("glossary.json"), QStringLiteral("glossary_outbox.json")}) {
        QFile::remove(folder.filePath(name));
        ASSERT_TRUE(folder.mkdir(name));
    }
    // The user's change is accepted although both saves fail.
    ASSERT_TRUE(manager().addTerm(QStringLiteral("Kafka")));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    for (const QString& name : {QStringLiteral("glossary_outbox.json"), QStringLiteral("glossary.json")}) {
        const QString start =
            QStringLiteral("Murlowe glossary: saving ") + name + QStringLiteral(" failed — ");
        EXPECT_EQ(lines.filter(start).size(), 1) << name.toStdString();
        // The line has to be longer than its fixed beginning, as the cause comes after the dash.
        EXPECT_GT(lines.filter(start).value(0).size(), start.size()) << "the line says why";
    }

    // rmdir removes only empty folders, so this would also fail if a failed save had left
    // something inside.
    for (const QString& name : {QStringLiteral("glossary.json"), QStringLiteral("glossary_outbox.json")})
        ASSERT_TRUE(folder.rmdir(name));
    // This save writes the whole queue and the whole store, so Kafka reaches the disk together
    // with Redis.
    manager().addTerm(QStringLiteral("Redis"));
    EXPECT_EQ(reopenedOutbox().ops().size(), 2) << "the change whose save failed is still queued";
    EXPECT_EQ(GlossaryStore(m_dir.filePath(QStringLiteral("glossary.json"))).all().size(), 2);
    sources[0]->report(true);
    settle();
    EXPECT_EQ(client->calls, (QStringList{"upsert Kafka", "upsert Redis"}));
}

} // namespace
