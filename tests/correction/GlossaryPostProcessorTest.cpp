/*
 * Checks that misheard words in a transcript are replaced by glossary terms, and that the user's
 * entries merge with the built-in aliases. Most matching rules are rows of one table: each row
 * gives a text, the expected result and the user's entries, which are merged with the aliases
 * unless the row opts out. Separate tests cover an empty glossary, a glossary that changes between
 * calls, and the merged list itself.
 */
#include "Murlowe/correction/GlossaryPostProcessor.h"

#include "Murlowe/correction/CrossLingualAliases.h"

#include <gtest/gtest.h>

namespace {

// Derives the id from the term, so "Kafka" gets "id-Kafka" and two calls with the same arguments
// give equal entries that can be compared whole.
GlossaryEntry entry(const QString& term, const QStringList& variants = {})
{
    return {u"id-"_qs + term, term, variants};
}

struct MatchCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    const char* text;
    const char* expected;
    QList<GlossaryEntry> user; // before the built-in aliases
    // False leaves the user's entries alone in the list, so a built-in alias can't cause or hide a
    // match.
    bool withAliases = true;
};

class GlossaryMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(GlossaryMatchTest, CorrectsTranscript)
{
    const MatchCase& item = GetParam();
    const QList<GlossaryEntry> entries =
        item.withAliases ? CrossLingualAliases::merged(item.user) : item.user;
    EXPECT_EQ(GlossaryPostProcessor::apply(QString::fromUtf8(item.text), entries),
              QString::fromUtf8(item.expected));
}

// In SeparatorsInsideSpanGo the dash between the two words is swallowed by the replacement, but
// the comma after them stays. In UserSpellingOfMergedTerm the variant "постгрескл" comes from the
// built-in alias, yet the user's lower-case "postgresql" is what gets written.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, GlossaryMatchTest,
    testing::Values(
        MatchCase{"TwoWordVariant", "я запустил клод код вчера", "я запустил Claude Code вчера", {}},
        MatchCase{"SeparatorsInsideSpanGo", "клод - код, да", "Claude Code, да", {}},
        MatchCase{"OneCandidateSeveralPlaces", "ставим юз стейт и юзстейт", "ставим useState и useState", {}},
        MatchCase{"InflectedWordLosesEnding", "данные в постгресе", "данные в PostgreSQL", {}},
        MatchCase{"DigitsAreNotWords", "в постгрес12 базе", "в PostgreSQL12 базе", {}},
        MatchCase{"TermInAnyCaseIsKept", "claude code и Claude Code", "claude code и Claude Code", {}},
        MatchCase{"LongerPhraseWinsOverEarlierEntry", "клод код", "Claude Code", {entry(u"Клод"_qs)}},
        MatchCase{"TermEqualIgnoringCaseProtected", "клод", "клод", {entry(u"Клод"_qs)}, false},
        MatchCase{"FirstSoundMustAgree", "бабушка", "бабушка", {entry(u"пабушка"_qs)}, false},
        MatchCase{"BlankTermIgnoredWithVariants",
                  "тест кубер",
                  "тест кубер",
                  {entry(u"   "_qs, {u"кубер"_qs})},
                  false},
        MatchCase{"TrimmedTermWritten",
                  "деплой в кубер",
                  "деплой в Kubernetes",
                  {entry(u" Kubernetes\n"_qs, {u" кубер "_qs})},
                  false},
        // a containment score of 0.5 never reaches the threshold
        MatchCase{"ContainmentIsNoMatch", "дом", "дом", {entry(u"домик"_qs)}, false},
        MatchCase{"EmptyTranscript", "", "", {}}, MatchCase{"NoLetters", "123 !", "123 !", {}},
        MatchCase{"LineBreaksKept", "клод код\n\nпостгрес!", "Claude Code\n\nPostgreSQL!", {}},
        MatchCase{"UserSpellingOfMergedTerm",
                  "база постгрескл",
                  "база postgresql",
                  {entry(u"postgresql"_qs, {u"ПОСТГРЕС"_qs})}}),
    [](const testing::TestParamInfo<MatchCase>& testCase) { return std::string(testCase.param.name); });

TEST(GlossaryPostProcessorTest, EmptyEntryListReturnsInput)
{
    // The text would match a built-in alias, so getting it back shows that apply uses only the
    // entries it is given.
    EXPECT_EQ(GlossaryPostProcessor::apply(u"клод код"_qs, {}), u"клод код"_qs);
}

// The matcher keeps what it prepared for the last glossary: every change to the glossary, however
// small, must be seen by the very next transcript.
TEST(GlossaryPostProcessorTest, EachChangeOfTheGlossaryTakesEffectAtOnce)
{
    const QString text = u"деплой в кубер"_qs;
    // The second and third lists differ in a single variant, and the fourth goes back to the
    // second, so neither a small change nor a return may be answered from stale data.
    const QList<QList<GlossaryEntry>> glossaries{
        {entry(u"Kubernetes"_qs, {u"кубер"_qs})},
        {entry(u"K8s"_qs, {u"кубер"_qs})},
        {entry(u"K8s"_qs, {u"кубик"_qs})},
        {entry(u"K8s"_qs, {u"кубер"_qs})},
    };
    const QStringList expected{u"деплой в Kubernetes"_qs, u"деплой в K8s"_qs, u"деплой в кубер"_qs,
                               u"деплой в K8s"_qs};
    for (qsizetype i = 0; i < glossaries.size(); ++i)
        EXPECT_EQ(GlossaryPostProcessor::apply(text, glossaries[i]), expected[i]) << "glossary " << i;
}

TEST(CrossLingualAliasesTest, MergesIntoMatchingTermAndAppendsTheRest)
{
    EXPECT_EQ(CrossLingualAliases::merged({}), CrossLingualAliases::entries());
    ASSERT_EQ(CrossLingualAliases::entries().size(), 3);
    EXPECT_EQ(CrossLingualAliases::entries().at(0).term, u"Claude Code");

    const GlossaryEntry own{u"server-7"_qs, u"postgresql"_qs, {u"ПОСТГРЕС"_qs}};
    const QList<GlossaryEntry> merged = CrossLingualAliases::merged({entry(u"Kafka"_qs), own});
    // Two user entries and three aliases make four, because the PostgreSQL alias joins the user's
    // entry whose term differs only in case.
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0], entry(u"Kafka"_qs));
    // The user's id, term and variant stay as they were; the alias only adds a variant behind
    // them.
    EXPECT_EQ(merged[1],
              (GlossaryEntry{u"server-7"_qs, u"postgresql"_qs, {u"ПОСТГРЕС"_qs, u"постгрескл"_qs}}));
    // Aliases without a matching user entry follow the user's own, with their seed ids.
    EXPECT_EQ(merged[2].id, u"seed:claude-code");
    EXPECT_EQ(merged[3].id, u"seed:usestate");
}

} // namespace
