/*
 * Checks which word pairs an edited text yields and, separately, that the edit script between two
 * word lists is as short as possible and really turns one into the other. In an expected pair the
 * first word is the one replaced; an empty first word marks an addition.
 */
#include "Murlowe/glossary/WordCorrections.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// `name` becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores. `expected` is compared as a list, so the order of the pairs counts.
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

// The one-character rule works on each side alone: "я" to "мы" loses its removed word but still
// reports "мы" as an addition, while "мы" to "я" reports nothing. In the tie case both "альфа" and
// "гамма" go, and "дельта" pairs with the later one.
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
    // Seven words less four kept make three removals, and six less four make two insertions.
    const auto script = WordCorrections::shortestEditScript(from, to);
    // The longest common subsequence has four words, so five edits is the shortest script.
    EXPECT_EQ(script.removals.size() + script.insertions.size(), 5);
    QStringList rebuilt;
    qsizetype removal = 0;
    // Removals are positions in `from` and have to ascend, because the cursor only moves forward:
    // an index out of order would leave its word in `rebuilt`.
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (removal < script.removals.size() && script.removals.at(removal) == i)
            ++removal;
        else
            rebuilt.append(from.at(i));
    }
    // Insertions are positions in `to`. In ascending order each word lands at its final place,
    // since everything before it is already there.
    for (const qsizetype insertion : script.insertions)
        rebuilt.insert(insertion, to.at(insertion));
    EXPECT_EQ(rebuilt, to);
}

} // namespace
