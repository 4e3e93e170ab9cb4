/*
 * Runs the glossary's JSON file store on a real temporary folder and checks both the entries it
 * returns and the bytes it leaves on disk. Tests that ask whether a call wrote anything first
 * delete the file and then look whether it has come back. Others open a second store on the same
 * path, so that what they compare comes from the file and not from memory. A parameterised suite
 * puts prepared content in place before the store is constructed, then makes one change and checks
 * which files remain.
 */
#include "Murlowe/glossary/GlossaryStore.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class GlossaryStoreTest : public testing::Test {
protected:
    // The Murlowe subfolder does not exist in a fresh temporary folder, so tests that start
    // without a file also show that the store creates the missing parent.
    QString path() const { return m_dir.filePath(QStringLiteral("Murlowe/glossary.json")); }

    // Makes the parent folder itself, because QFile does not. The bytes are flushed when the local
    // QFile is destroyed on return, so a store opened afterwards sees all of them. A failed
    // assertion here ends this helper but not the calling test.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and one that is not a JSON array both read as an empty array, so a size of 0
    // does not prove that a file exists.
    QJsonArray fileContent() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                              : QJsonArray();
    }

    // Removes the file so that a later write shows as its reappearance.
    void forgetFile() const { QFile::remove(path()); }

    QTemporaryDir m_dir;
};

TEST_F(GlossaryStoreTest, UpsertTrimsAndCreatesLocalEntriesNewestFirst)
{
    GlossaryStore store(path());
    const auto entry = store.upsert(QStringLiteral("  Kubernetes\t "), QStringLiteral("  кубер "));
    ASSERT_TRUE(entry);
    // The pattern takes upper-case hex digits and no braces, so an id in QUuid's default text form
    // would not match.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^local:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(entry->id)
                    .hasMatch());
    EXPECT_EQ(entry->term, QStringLiteral("Kubernetes"));
    EXPECT_EQ(entry->variants, QStringList{QStringLiteral("кубер")});

    // A variant that differs from its term only in case adds nothing, so kafka with KAFKA is
    // stored without variants. A blank variant, as on the next line, is dropped too, but the term
    // is still created.
    EXPECT_TRUE(store.upsert(QStringLiteral("kafka"), QStringLiteral("KAFKA"))->variants.isEmpty());
    EXPECT_TRUE(store.upsert(QStringLiteral("Postgres"), QStringLiteral(" \t "))->variants.isEmpty());
    QStringList terms;
    for (const auto& e : store.all())
        terms.append(e.term);
    EXPECT_EQ(terms, (QStringList{"Postgres", "kafka", "Kubernetes"}));
    EXPECT_EQ(fileContent().size(), 3);
}

TEST_F(GlossaryStoreTest, UpsertOfAKnownTermKeepsItsSpellingAndSkipsKnownVariants)
{
    GlossaryStore store(path());
    const auto created = store.upsert(QStringLiteral("Kubernetes"), QStringLiteral("Кубер"));
    forgetFile();
    // Both arguments differ from the stored ones only in case. Equality with the first result
    // means that the id and both original spellings survive and that no second variant appears.
    const auto same = store.upsert(QStringLiteral("KUBERNETES"), QStringLiteral("кубер"));
    EXPECT_EQ(same, created);
    EXPECT_TRUE(QFile::exists(path())) << "an upsert always rewrites the file";
    EXPECT_EQ(store.upsert(QStringLiteral("kubernetes"), QStringLiteral("kube"))->variants,
              (QStringList{"Кубер", "kube"}));
    EXPECT_EQ(store.all().size(), 1);
}

TEST_F(GlossaryStoreTest, EmptyTermChangesNothing)
{
    GlossaryStore store(path());
    // The no-break space counts as white space, so this term is empty once trimmed. The call is
    // then refused as a whole, although the variant would be usable.
    EXPECT_FALSE(store.upsert(QStringLiteral(" \n\u00a0"), QStringLiteral("variant")));
    EXPECT_TRUE(store.all().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(GlossaryStoreTest, RemoveVariantIgnoresCaseAndWritesOnlyForAKnownId)
{
    GlossaryStore store(path());
    const auto entry = store.upsert(QStringLiteral("Kubernetes"), QStringLiteral("Кубер"));
    // The list is set directly because upsert would not add a second spelling that differs only in
    // case. One removal below has to take out both and leave kube.
    store.replaceAll({{entry->id, entry->term, {"Кубер", "kube", "кубер"}}});
    forgetFile();
    EXPECT_FALSE(store.removeVariant(QStringLiteral("unknown"), QStringLiteral("kube")));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(store.removeVariant(entry->id, QStringLiteral("кубер"))->variants, QStringList{"kube"});
    EXPECT_EQ(store.removeVariant(entry->id, QStringLiteral(" kube"))->variants, QStringList{"kube"})
        << "the variant is not trimmed";
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(GlossaryStoreTest, ReassignRemoveAndUpsertEntryFollowIdsThenTerms)
{
    GlossaryStore store(path());
    // The id S1 appears twice on purpose, to tell apart the calls that act on the first match from
    // those that act on all matches.
    store.replaceAll({{"S1", "Kafka", {}}, {"local:X", "Docker", {"докер"}}, {"S1", "Dup", {}}});
    forgetFile();
    store.reassignId(QStringLiteral("local:X"), QStringLiteral("local:X"));
    store.reassignId(QStringLiteral("nope"), QStringLiteral("S9"));
    EXPECT_FALSE(QFile::exists(path())) << "equal or unknown ids write nothing";
    // Only the id changes: the entry stays at index 1 with its term and variants.
    store.reassignId(QStringLiteral("local:X"), QStringLiteral("S2"));
    EXPECT_EQ(store.all().at(1), (GlossaryEntry{"S2", "Docker", {"докер"}}));

    // S3 is not a known id, so the term decides, ignoring case. The entry is replaced whole and in
    // place, spelling and variants included.
    store.upsertEntry({"S3", "DOCKER", {"dokker"}});
    EXPECT_EQ(store.all().at(1), (GlossaryEntry{"S3", "DOCKER", {"dokker"}}))
        << "matched by term, id included";
    store.upsertEntry({"S1", "Kafka", {"кафка"}});
    EXPECT_EQ(store.all().at(0).variants, QStringList{"кафка"});
    EXPECT_EQ(store.all().at(2).term, QStringLiteral("Dup"))
        << "only the first entry with the id is replaced";
    // Neither the id nor the term is known, so the entry goes in at the front and moves the others
    // down by one.
    store.upsertEntry({"S4", "Redis", {}});
    EXPECT_EQ(store.all().at(0).id, QStringLiteral("S4"));

    // Removal takes every entry with the id, unlike replacement. The list is S4, S1, S3, S1 at
    // this point, so two of four remain.
    store.remove(QStringLiteral("S1"));
    EXPECT_EQ(store.all().size(), 2);
    forgetFile();
    store.remove(QStringLiteral("unknown"));
    EXPECT_TRUE(QFile::exists(path())) << "remove always writes";
}

TEST_F(GlossaryStoreTest, WritesEveryKeyInOrderAndReadsItBack)
{
    const QList<GlossaryEntry> entries{{"S1", "Kafka", {}}, {"local:A", "CI/CD", {"сиай", "си ай"}}};
    GlossaryStore(path()).replaceAll(entries);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is on the exact text: two spaces per level, a space before each colon, the
    // slash escaped, Cyrillic left as it is, an empty list on one line and no newline at the end.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral(R"([
  {
    "id" : "S1",
    "term" : "Kafka",
    "variants" : []
  },
  {
    "id" : "local:A",
    "term" : "CI\/CD",
    "variants" : [
      "сиай",
      "си ай"
    ]
  }
])"));
    // The glossary is private to its owner, so neither the group nor others may have read
    // permission.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(GlossaryStore(path()).all(), entries);
}

struct FileCase {
    const char* name;
    QByteArray content;
    QList<GlossaryEntry> expected;
    // True where the content cannot be loaded as a glossary. The original bytes must then be found
    // under a second file name.
    bool movedAside;
};

class GlossaryStoreFile : public GlossaryStoreTest, public testing::WithParamInterface<FileCase> {};

TEST_P(GlossaryStoreFile, LoadsOrStartsEmptyAndKeepsAnUnreadableFileAside)
{
    const FileCase& c = GetParam();
    writeFile(c.content);
    GlossaryStore store(path());
    EXPECT_EQ(store.all(), c.expected);

    // Forces a write, which is the moment when an unreadable original would be lost. No case
    // contains this term, so it adds exactly one entry.
    store.upsert(QStringLiteral("Added"), std::nullopt);
    // The part of the name after the prefix is not fixed, hence the wildcard.
    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({QStringLiteral("glossary.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), c.movedAside ? 1 : 0);
    if (c.movedAside) {
        QFile kept(QFileInfo(path()).absoluteDir().filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
    }
    // The new file holds what was loaded plus the added term: 2 + 1 for the first case, and 0 + 1
    // where the old file was set aside.
    EXPECT_EQ(fileContent().size(), c.expected.size() + 1);
}

// One bad entry rejects the whole file: object_without_term begins with a valid Kafka entry and
// still loads as empty. Missing or null variants and unknown keys are accepted. The names become
// part of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, GlossaryStoreFile,
    testing::Values(
        FileCase{"variants_missing_or_null",
                 R"([{"id":"S1","term":"Kafka"},{"id":"S2","term":"Go","variants":null,"extra":1}])",
                 {{"S1", "Kafka", {}}, {"S2", "Go", {}}},
                 false},
        FileCase{"object_without_term", R"([{"id":"S1","term":"Kafka"},{"id":"S2"}])", {}, true},
        FileCase{"variant_not_a_string", R"([{"id":"S1","term":"Kafka","variants":[1]}])", {}, true},
        FileCase{"not_json", "{garbage", {}, true},
        FileCase{"not_an_array", R"({"id":"S1","term":"Kafka"})", {}, true}),
    [](const testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

TEST(GlossaryStoreIds, LocalIdIsACaseSensitivePrefix)
{
    EXPECT_TRUE(GlossaryStore::isLocalId(QStringLiteral("local:anything")));
    EXPECT_TRUE(GlossaryStore::isLocalId(QStringLiteral("local:")));
    EXPECT_FALSE(GlossaryStore::isLocalId(QStringLiteral("Local:anything")));
    EXPECT_FALSE(GlossaryStore::isLocalId(QStringLiteral("S1")));
    // The prefix has 6 characters and the UUID with its hyphens 36, which makes 42.
    EXPECT_EQ(GlossaryStore::makeLocalId().size(), 42);
}

} // namespace
