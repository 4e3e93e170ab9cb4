#include "Murlowe/glossary/WordCorrections.h"

#include "Murlowe/glossary/GlossaryText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(GlossaryText, TrimsSeparatorsAndLineBreaksButOnlySpacesAndTabsWhenAsked)
{
    const QString padded = QStringLiteral("\u00a0\t Kube rnetes\n\u0085\u2003");
    EXPECT_EQ(GlossaryText::trimmed(padded), QStringLiteral("Kube rnetes"));
    EXPECT_EQ(GlossaryText::trimmedSpacesAndTabs(QStringLiteral(" \tterm\n ")), QStringLiteral("term\n"));
    EXPECT_EQ(GlossaryText::trimmedSpacesAndTabs(QStringLiteral("\u00a0term\u2003")), QStringLiteral("term"));
}

TEST(GlossaryText, ComparesIgnoringCaseUpToCanonicalEquivalence)
{
    EXPECT_TRUE(GlossaryText::equalIgnoringCase(QStringLiteral("КУБЕР"), QStringLiteral("кубер")));
    EXPECT_TRUE(GlossaryText::equalIgnoringCase(QStringLiteral("Caf\u00e9"), QStringLiteral("CAFE\u0301")));
    EXPECT_FALSE(GlossaryText::equalIgnoringCase(QStringLiteral("cafe"), QStringLiteral("café")));
    EXPECT_FALSE(GlossaryText::equalIgnoringCase(QStringLiteral("term"), QStringLiteral(" term")));
}

TEST(GlossaryText, SplitsWordsOfLettersAndNumbersCountingCharacters)
{
    EXPECT_EQ(GlossaryText::words(QStringLiteral("версия 2024, v2.0 — C++ e\u0301t\u00e9!")),
              (QStringList{"версия", "2024", "v2", "0", "C", "e\u0301t\u00e9"}));
    EXPECT_EQ(GlossaryText::words(QStringLiteral("  ...  ")), QStringList());
    EXPECT_EQ(GlossaryText::characterCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(GlossaryText::characterCount(QStringLiteral("👍🏽x")), 2);
}

struct CorrectionCase {
    const char* name;
    QString oldText;
    QString newText;
    QList<CorrectionPair> expected;
};

class Corrections : public testing::TestWithParam<CorrectionCase> {};

TEST_P(Corrections, PairsReplacedWordsWithTheirCorrections)
{
    const CorrectionCase& c = GetParam();
    EXPECT_EQ(WordCorrections::corrections(c.oldText, c.newText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Corrections,
    testing::Values(
        CorrectionCase{"replacement", "позвони доктор Смиту", "позвони doctor Смиту", {{"доктор", "doctor"}}},
        CorrectionCase{"addition", "это тест", "это важный тест", {{"", "важный"}}},
        CorrectionCase{"case_only_is_an_addition", "это postgresql", "это PostgreSQL", {{"", "PostgreSQL"}}},
        CorrectionCase{"one_character_removal_ignored", "я тут", "мы тут", {{"", "мы"}}},
        CorrectionCase{"one_character_insertion_ignored", "тут мы", "тут я", {}},
        CorrectionCase{"digits_are_words", "версия", "версия 2024", {{"", "2024"}}},
        CorrectionCase{"repeated_insertion_once", "раз", "раз Кафка и кафка", {{"", "Кафка"}}},
        CorrectionCase{"deletion_only", "один два три", "один три", {}},
        CorrectionCase{"punctuation_only", "один, два", "один — два!", {}},
        CorrectionCase{"tie_goes_to_later_removal", "альфа бета гамма", "бета дельта", {{"гамма", "дельта"}}},
        CorrectionCase{"two_replacements_in_order",
                       "кубер и постгрес тут",
                       "Kubernetes и Postgres тут",
                       {{"кубер", "Kubernetes"}, {"постгрес", "Postgres"}}},
        CorrectionCase{"case_removal_stays_available",
                       "postgres кубер",
                       "Postgres Kubernetes",
                       {{"", "Postgres"}, {"кубер", "Kubernetes"}}},
        CorrectionCase{"empty_old_text", "", "новое слово", {{"", "новое"}, {"", "слово"}}}),
    [](const testing::TestParamInfo<CorrectionCase>& param) { return std::string(param.param.name); });

TEST(Corrections, EditScriptIsShortest)
{
    const QStringList from{"a", "b", "c", "a", "b", "b", "a"};
    const QStringList to{"c", "b", "a", "b", "a", "c"};
    const auto script = WordCorrections::shortestEditScript(from, to);
    // The longest common subsequence has four words, so five edits is the shortest script.
    EXPECT_EQ(script.removals.size() + script.insertions.size(), 5);
    QStringList rebuilt;
    qsizetype removal = 0;
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (removal < script.removals.size() && script.removals.at(removal) == i)
            ++removal;
        else
            rebuilt.append(from.at(i));
    }
    for (const qsizetype insertion : script.insertions)
        rebuilt.insert(insertion, to.at(insertion));
    EXPECT_EQ(rebuilt, to);
}

} // namespace
