/*
 * Checks how the list of technical terms is read from its JSON file, and how those terms and the
 * user's glossary are joined into one prompt of at most 700 characters. The fixture gives each
 * test its own data directory, where the lexicon file is missing, blocked, edited or malformed
 * when TechLexicon::current() reads it. The limit test runs on the built-in list, whose joined
 * length decides how much room the glossary has. The cutting rule itself is tested apart, on plain
 * strings.
 */
#include "Murlowe/engines/TranscriptionPrompt.h"

#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/engines/TechLexicon.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Points the data directory at a fresh folder for each test.
class TranscriptionPromptTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_file = QDir(ConfigStore::directory()).filePath(TechLexicon::fileName);
    }

    void writeLexicon(const QByteArray& content)
    {
        // QFile creates a file but not its folder, and a test may write before anything else has
        // made one.
        QDir().mkpath(ConfigStore::directory());
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A file that cannot be opened reads as empty, so a missing lexicon shows up as a failed
    // comparison.
    QByteArray lexiconFile() const
    {
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static GlossaryEntry entry(const QString& term)
    {
        return GlossaryEntry{QStringLiteral("local:x"), term, {}};
    }

    PrivateHome m_home;
    QString m_file;
};

TEST_F(TranscriptionPromptTest, MissingLexiconIsSeededFromTheBuiltInList)
{
    ASSERT_EQ(TechLexicon::builtinDefault().size(), 85);
    // The limit test below counts on this length, so a change to the built-in list has to be
    // carried into its numbers.
    EXPECT_EQ(TechLexicon::builtinDefault().join(", ").size(), 689);
    // This call finds no file and writes one, so the file is read only after it. The last call of
    // the test reads that file back and must give the same terms.
    EXPECT_EQ(TechLexicon::current(), TechLexicon::builtinDefault());
    const QJsonDocument written = QJsonDocument::fromJson(lexiconFile());
    ASSERT_TRUE(written.isArray());
    EXPECT_EQ(written.array().toVariantList().size(), 85);
    EXPECT_TRUE(lexiconFile().contains("\n  \"JavaScript\",\n")); // one term per line
    EXPECT_EQ(TechLexicon::current(), TechLexicon::builtinDefault());
}

// Every dictation asks for the list: a file that cannot be created is said once, not each time.
TEST_F(TranscriptionPromptTest, ALexiconThatCannotBeCreatedIsLoggedOnce)
{
    // Only the parent is made, which leaves the directory's own name free for a plain file.
    QDir().mkpath(QFileInfo(ConfigStore::directory()).path());
    QFile blocker(ConfigStore::directory()); // a file where the folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const LogCapture log;
    for (int dictation = 0; dictation < 3; ++dictation)
        EXPECT_EQ(TechLexicon::current(), TechLexicon::builtinDefault());
    const QStringList said = log.matching(TechLexicon::fileName);
    ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Murlowe: ") + m_file + QStringLiteral(" not created — ")))
        << said[0].toStdString();
    EXPECT_EQ(log.levelOf(TechLexicon::fileName), SystemLog::Level::warning);
}

TEST_F(TranscriptionPromptTest, FileTermsAreTrimmedAndDeduplicatedButTheFileStays)
{
    // Four items give two terms: the first is trimmed to Docker, the second repeats it in another
    // case and the empty one is dropped.
    const QByteArray content = R"([" Docker ", "docker", "", "Помидор"])";
    writeLexicon(content);
    EXPECT_EQ(TechLexicon::current(), QStringList({"Docker", "Помидор"}));
    EXPECT_EQ(lexiconFile(), content);

    // An empty array is a valid choice of no terms and does not bring the built-in list back.
    writeLexicon("[]");
    EXPECT_TRUE(TechLexicon::current().isEmpty());
    EXPECT_EQ(TranscriptionPrompt::build({entry("Kafka")}, true, false), QString());
}

TEST_F(TranscriptionPromptTest, MalformedLexiconGivesTheBuiltInListAndIsNeverOverwritten)
{
    // One element of the wrong type is enough to reject the whole array.
    for (const QByteArray& content :
         {QByteArray(R"({"terms": []})"), QByteArray(R"(["a", 1])"), QByteArray("не json")}) {
        writeLexicon(content);
        EXPECT_EQ(TechLexicon::current(), TechLexicon::builtinDefault()) << content.constData();
        EXPECT_EQ(lexiconFile(), content);
    }
}

TEST_F(TranscriptionPromptTest, BuildsFromTheChosenSourcesWithinTheLimit)
{
    // The blank entry and kubernetes add nothing to this line, so the 11 characters left go to
    // Kafka1234 and its separator.
    const QString lexiconLine = TechLexicon::builtinDefault().join(", ");
    EXPECT_EQ(TranscriptionPrompt::build({entry("Kafka")}, false, false), QString());
    // 689 + ", " + 9 characters is exactly 700.
    EXPECT_EQ(
        TranscriptionPrompt::build({entry("  "), entry(" kubernetes "), entry("Kafka1234")}, true, true),
        lexiconLine + ", Kafka1234");
    // One character more and the whole term goes.
    EXPECT_EQ(TranscriptionPrompt::build({entry("Kafka12345")}, true, true), lexiconLine);
    // All entries here share one id, so duplicates are found by the term, ignoring case, and the
    // first spelling stays.
    EXPECT_EQ(TranscriptionPrompt::build({entry("Svelte"), entry("Ansible"), entry("ANSIBLE")}, false, true),
              "Svelte, Ansible");
    // A single term with no comma before the limit is cut inside. The limit counts QString
    // characters, not UTF-8 bytes, of which ж takes two.
    EXPECT_EQ(TranscriptionPrompt::build({entry(QString(800, u'ж'))}, false, true), QString(700, u'ж'));
}

TEST(TrimToWholeTerm, CutsAtTheLastCommaWithinTheLimit)
{
    struct Case {
        QString text;
        int limit;
        QString expected;
    };
    // With limit 7 the text is first "aaa, bb", and cutting at its last comma leaves "aaa". With
    // limit 4 the comma is the last character kept and still counts as the cut. Without a comma,
    // "abcdef" is simply cut to three characters.
    for (const Case& c : {Case{"aaa, bbb", 8, "aaa, bbb"}, Case{"aaa, bbb", 7, "aaa"},
                          Case{"aaa, bbb", 5, "aaa"}, Case{"aaa, bbb", 4, "aaa"}, Case{"a,b, ccc", 6, "a,b"},
                          Case{"abcdef", 3, "abc"}, Case{"фронтенд, бэкенд", 9, "фронтенд"}}) {
        EXPECT_EQ(TranscriptionPrompt::trimToWholeTerm(c.text, c.limit), c.expected) << c.text.toStdString();
    }
}

} // namespace
