/*
 * Checks the glossary outbox, a queue of pending term changes that is mirrored to a JSON file. The
 * tests put changes in through the enqueue methods, then read `ops()` back and often open a second
 * outbox on the same path to see what reached the disk. Folding tests cover how a deletion
 * swallows earlier changes for its id. Others cover sequences, id rewriting, the exact JSON and
 * how damaged files are handled.
 */
#include "Murlowe/glossary/GlossaryOutbox.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Op = GlossaryOp;

class GlossaryOutboxTest : public testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("glossary_outbox.json")); }

    // Gives an empty array when the file can't be opened, so a missing file reads the same as an
    // empty one and makes the JSON comparison fail.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replays changes through the public methods, so a `deleteTerm` in the list folds the ones
    // before it just as in real use. A `removeVariant` entry must carry a variant because it is
    // dereferenced here; an upsert may go without one.
    static void enqueue(GlossaryOutbox& outbox, const QList<Op>& ops)
    {
        for (const Op& op : ops) {
            switch (op.kind) {
            case Op::Kind::upsert:
                outbox.enqueueUpsert(op.localId, op.term, op.variant);
                break;
            case Op::Kind::removeVariant:
                outbox.enqueueRemoveVariant(op.localId, *op.variant);
                break;
            case Op::Kind::deleteTerm:
                outbox.enqueueDelete(op.localId);
                break;
            }
        }
    }

    QTemporaryDir m_dir;
};

// `name` becomes part of the test name, so it must be unique within the suite and hold only
// letters, digits and underscores.
struct FoldCase {
    const char* name;
    QList<Op> queued;
    QString deleted;
    QList<Op> expected;
};

class OutboxFolding : public GlossaryOutboxTest, public testing::WithParamInterface<FoldCase> {};

TEST_P(OutboxFolding, DeletionFoldsQueuedChangesForItsId)
{
    const FoldCase& c = GetParam();
    GlossaryOutbox outbox(path());
    enqueue(outbox, c.queued);
    outbox.enqueueDelete(c.deleted);
    EXPECT_EQ(outbox.ops(), c.expected);
    // The first outbox is still alive here, so the file must already be up to date after the call,
    // not just after destruction.
    EXPECT_EQ(GlossaryOutbox(path()).ops(), c.expected) << "the folded queue is what the file holds";
}

// The outcome depends on whether the queue still holds the creation of a local id. With two unsent
// upserts for local:A, deletion leaves nothing to send. With only a variant removal for local:A,
// the creation is no longer queued, so a delete must go out. For S1, its upsert is dropped and the
// delete lands behind S2.
INSTANTIATE_TEST_SUITE_P(
    Queues, OutboxFolding,
    testing::Values(FoldCase{"unsent_local_creation_vanishes",
                             {Op::upsert("local:A", "Foo", std::nullopt), Op::upsert("local:A", "Foo", "fu")},
                             "local:A",
                             {}},
                    FoldCase{"local_without_creation_is_deleted",
                             {Op::removeVariant("local:A", "fu")},
                             "local:A",
                             {Op::deleteTerm("local:A")}},
                    FoldCase{"server_id_goes_to_the_end",
                             {Op::upsert("S1", "Foo", "fu"), Op::upsert("S2", "Bar", std::nullopt)},
                             "S1",
                             {Op::upsert("S2", "Bar", std::nullopt), Op::deleteTerm("S1")}},
                    FoldCase{"others_keep_their_order",
                             {Op::upsert("local:B", "B", std::nullopt),
                              Op::upsert("local:A", "A", std::nullopt), Op::removeVariant("S1", "x")},
                             "local:A",
                             {Op::upsert("local:B", "B", std::nullopt), Op::removeVariant("S1", "x")}},
                    FoldCase{"empty_queue", {}, "S1", {Op::deleteTerm("S1")}}),
    [](const testing::TestParamInfo<FoldCase>& param) { return std::string(param.param.name); });

TEST_F(GlossaryOutboxTest, DeletionWhileTheCreationIsBeingSentGoesOutBehindIt)
{
    GlossaryOutbox outbox(path());
    outbox.enqueueUpsert("local:A", "Foo", std::nullopt);
    outbox.enqueueUpsert("local:A", "Foo", QStringLiteral("fu"));
    // Marking the first upsert as sending shields it from folding. The deletion then drops only
    // the second upsert and queues a delete, since the creation may already be on its way.
    outbox.markSending(outbox.first()->sequence);
    outbox.enqueueDelete("local:A");
    EXPECT_EQ(outbox.ops(),
              (QList<Op>{Op::upsert("local:A", "Foo", std::nullopt), Op::deleteTerm("local:A")}));
    // The queued delete must take on the new id as well, or it would go out under the local one.
    outbox.rewriteId("local:A", "S7");
    EXPECT_TRUE(outbox.hasQueuedDelete("S7"));
}

TEST_F(GlossaryOutboxTest, ChangesLeaveByTheirOwnSequenceWhereverTheyStand)
{
    GlossaryOutbox outbox(path());
    outbox.enqueueUpsert("S1", "Foo", std::nullopt);
    outbox.enqueueUpsert("S2", "Bar", std::nullopt);
    const quint64 sent = outbox.first()->sequence;
    outbox.markSending(sent);
    // This folds the waiting upsert for S2 but not the one being sent, leaving S1's upsert
    // followed by the delete of S2. The saved sequence still finds its change; a second removal
    // finds none and returns false.
    outbox.enqueueDelete("S2");
    EXPECT_TRUE(outbox.remove(sent));
    EXPECT_FALSE(outbox.remove(sent));
    EXPECT_EQ(outbox.ops(), QList<Op>{Op::deleteTerm("S2")});
}

TEST_F(GlossaryOutboxTest, RewriteIdTouchesOnlyThatIdAndEqualIdsWriteNothing)
{
    GlossaryOutbox outbox(path());
    enqueue(outbox, {Op::upsert("local:A", "Foo", "fu"), Op::removeVariant("S1", "x"),
                     Op::removeVariant("local:A", "fu")});
    // Deleting the file turns it into a probe: if it exists again afterwards, the outbox has
    // written.
    QFile::remove(path());
    outbox.rewriteId("local:A", "local:A");
    EXPECT_FALSE(QFile::exists(path()));
    outbox.rewriteId("local:A", "S9");
    EXPECT_EQ(outbox.ops(), (QList<Op>{Op::upsert("S9", "Foo", "fu"), Op::removeVariant("S1", "x"),
                                       Op::removeVariant("S9", "fu")}));
    // Despite the method's name, server ids such as S1 are in the set too, and S9 appears once
    // though two changes carry it.
    EXPECT_EQ(outbox.pendingLocalIds(), (QSet<QString>{"S9", "S1"}));

    outbox.removeFirst();
    outbox.removeFirst();
    outbox.removeFirst();
    QFile::remove(path());
    outbox.removeFirst();
    EXPECT_TRUE(outbox.isEmpty());
    EXPECT_FALSE(QFile::exists(path())) << "removing from an empty queue writes nothing";
}

TEST_F(GlossaryOutboxTest, FileHoldsOneKeyPerChangeAndLeavesAnAbsentVariantOut)
{
    {
        GlossaryOutbox outbox(path());
        enqueue(outbox, {Op::upsert("local:A", "Foo", std::nullopt), Op::upsert("S1", "Bar", "бар"),
                         Op::removeVariant("S1", "бар"), Op::deleteTerm("S2")});
    }
    // Comparing parsed JSON instead of bytes keeps whitespace and key order out of the test.
    const QJsonArray written = QJsonDocument::fromJson(fileBytes()).array();
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"upsert": {"localId": "local:A", "term": "Foo"}},
        {"upsert": {"localId": "S1", "term": "Bar", "variant": "бар"}},
        {"removeVariant": {"localId": "S1", "variant": "бар"}},
        {"delete": {"localId": "S2"}}])")
                                    .array();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(GlossaryOutbox(path()).ops().size(), 4);
}

struct OutboxFileCase {
    const char* name;
    QByteArray content;
    QList<Op> expected;
    bool movedAside;
};

class OutboxFile : public GlossaryOutboxTest, public testing::WithParamInterface<OutboxFileCase> {};

TEST_P(OutboxFile, ReadsChangesOrStartsEmptyKeepingTheFileAside)
{
    const OutboxFileCase& c = GetParam();
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    GlossaryOutbox outbox(path());
    EXPECT_EQ(outbox.ops(), c.expected);
    // The write after loading comes before the count, so the copy set aside must survive the next
    // save, and a readable file must not gain one.
    outbox.enqueueDelete("S5");
    const QStringList aside =
        QDir(m_dir.path()).entryList({QStringLiteral("glossary_outbox.json.corrupt-*")});
    EXPECT_EQ(aside.size(), c.movedAside ? 1 : 0);
}

// A null variant counts as absent, and unknown keys are ignored beside a known one. An element
// with two known keys, or with none, is rejected, as are a missing or non-text variant where text
// is needed and a case whose value is not an object.
INSTANTIATE_TEST_SUITE_P(
    Files, OutboxFile,
    testing::Values(
        OutboxFileCase{"null_variant_and_unknown_keys",
                       R"([{"upsert":{"localId":"S1","term":"Foo","variant":null,"x":1},"other":true},
                           {"removeVariant":{"variant":"v","localId":"S1"}}])",
                       {Op::upsert("S1", "Foo", std::nullopt), Op::removeVariant("S1", "v")},
                       false},
        OutboxFileCase{"two_cases_in_one",
                       R"([{"upsert":{"localId":"S1","term":"Foo"},"delete":{"localId":"S1"}}])",
                       {},
                       true},
        OutboxFileCase{"no_case", R"([{"other":{"localId":"S1"}}])", {}, true},
        OutboxFileCase{"remove_variant_without_variant", R"([{"removeVariant":{"localId":"S1"}}])", {}, true},
        OutboxFileCase{
            "variant_not_text", R"([{"upsert":{"localId":"S1","term":"Foo","variant":3}}])", {}, true},
        OutboxFileCase{"case_not_an_object", R"([{"delete":"S1"}])", {}, true}),
    [](const testing::TestParamInfo<OutboxFileCase>& param) { return std::string(param.param.name); });

} // namespace
