/*
 * Checks text handling that works on characters as a reader sees them, not on UTF-16 units. One
 * table runs every sample through cutting, counting, word splitting and lowercasing, so the
 * functions must agree on the same text. The tests after it cover cutting from either end,
 * trimming, comparison without case and the classes of single scalars. Samples often spell an
 * accent as a separate mark (U+0301), where working unit by unit would give a different answer.
 */
#include "Murlowe/base/TextUnits.h"

#include "Murlowe/base/Unicode.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using Unicode::WordCharacters;

// One sample with its expected results. Both word lists keep the original case, and they differ
// only in whether numbers count as part of a word.
struct TextCase {
    const char* name;
    QString text;
    QStringList characters;
    QStringList letterWords;
    QStringList letterAndNumberWords;
    QString lowercased;
};

// googletest finds this through the argument's namespace, so it must stay beside TextCase.
// Failures then show the row's name instead of a dump of its fields.
void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

class TextLayer : public testing::TestWithParam<TextCase> {};

TEST_P(TextLayer, CutsCountsSplitsAndLowercasesAlike)
{
    const TextCase& row = GetParam();
    const TextUnits units(row.text);
    EXPECT_EQ(units.toList(), row.characters);
    EXPECT_EQ(units.size(), row.characters.size());
    EXPECT_EQ(TextUnits::count(row.text), row.characters.size());
    // The index one past the last character is valid and gives the UTF-16 length. For the
    // thumbs-up sample, 2 characters end at offset 2 + 2 + 1 = 5.
    EXPECT_EQ(units.offsetOf(units.size()), row.text.size());
    EXPECT_EQ(Unicode::words(row.text, WordCharacters::letters), row.letterWords);
    EXPECT_EQ(Unicode::words(row.text, WordCharacters::lettersAndNumbers), row.letterAndNumberWords);
    EXPECT_EQ(Unicode::lowercased(row.text), row.lowercased);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextLayer,
                         testing::Values(TextCase{"empty", {}, {}, {}, {}, {}},
                                         TextCase{"digits_split_letter_words_only",
                                                  QStringLiteral("версия 2024, v2.0 — C++ e\u0301t\u00e9!"),
                                                  {"в", "е", "р", "с",       "и", "я",      " ",
                                                   "2", "0", "2", "4",       ",", " ",      "v",
                                                   "2", ".", "0", " ",       "—", " ",      "C",
                                                   "+", "+", " ", "e\u0301", "t", "\u00e9", "!"},
                                                  {"версия", "v", "C", "e\u0301t\u00e9"},
                                                  {"версия", "2024", "v2", "0", "C", "e\u0301t\u00e9"},
                                                  QStringLiteral("версия 2024, v2.0 — c++ e\u0301t\u00e9!")},
                                         TextCase{"only_punctuation",
                                                  QStringLiteral("  ...  "),
                                                  {" ", " ", ".", ".", ".", " ", " "},
                                                  {},
                                                  {},
                                                  QStringLiteral("  ...  ")},
                                         TextCase{"emoji_with_modifier_is_one_character",
                                                  QStringLiteral("👍🏽x"),
                                                  {QStringLiteral("👍🏽"), "x"},
                                                  {"x"},
                                                  {"x"},
                                                  QStringLiteral("👍🏽x")},
                                         TextCase{"soft_and_hard_signs_are_letters",
                                                  QStringLiteral("ОБЪЁМ-СЕМЬЯ"),
                                                  QStringLiteral("О Б Ъ Ё М - С Е М Ь Я").split(u' '),
                                                  {"ОБЪЁМ", "СЕМЬЯ"},
                                                  {"ОБЪЁМ", "СЕМЬЯ"},
                                                  QStringLiteral("объём-семья")},
                                         TextCase{"final_sigma_and_dotted_capital_i",
                                                  QStringLiteral("ΟΔΟΣ İ"),
                                                  {"Ο", "Δ", "Ο", "Σ", " ", "İ"},
                                                  {"ΟΔΟΣ", "İ"},
                                                  {"ΟΔΟΣ", "İ"},
                                                  QStringLiteral("\u03bf\u03b4\u03bf\u03c2 i\u0307")},
                                         TextCase{"other_numbers_count_only_as_numbers",
                                                  QStringLiteral("x²½"),
                                                  {"x", "²", "½"},
                                                  {"x"},
                                                  {"x²½"},
                                                  QStringLiteral("x²½")}),
                         [](const testing::TestParamInfo<TextCase>& row) { return row.param.name; });

TEST(TextLayer, CutsWholeCharactersFromEitherEnd)
{
    // Three characters in 1 + 2 + 4 = 7 UTF-16 units, so left(text, 2) keeps three units and never
    // parts the accent from its letter.
    const QString text = QStringLiteral("ae\u0301👍🏽");
    EXPECT_EQ(TextUnits::left(text, 2), QStringLiteral("ae\u0301"));
    // A count beyond the end returns the whole text.
    EXPECT_EQ(TextUnits::left(text, 9), text);
    EXPECT_EQ(TextUnits::left(text, 0), QString());
    EXPECT_EQ(TextUnits::dropLast(text, 1), QStringLiteral("ae\u0301"));
    EXPECT_EQ(TextUnits::dropLast(text, 3), QString());
    // Characters are dropped from the end while they are in the set, in any order: the ellipsis,
    // the space, "!" and "?" go, and "k" stops it.
    EXPECT_EQ(TextUnits::dropTrailing(QStringLiteral("ok?! …"), {"?", "!", " ", "…"}), QStringLiteral("ok"));
    EXPECT_TRUE(TextUnits(QStringLiteral("kube\u0301rnetes")).containsRun(TextUnits(QStringLiteral("rn"))));
    // The accented e is one unit that differs from a plain "e", so "be" is not found, although its
    // code units do begin the text.
    EXPECT_FALSE(TextUnits(QStringLiteral("be\u0301")).containsRun(TextUnits(QStringLiteral("be"))));
}

TEST(TextLayer, TrimsSeparatorsAndLineBreaksButOnlySpacesAndTabsWhenAsked)
{
    // The padding mixes a no-break space, a tab, line breaks (U+0085 among them) and an em space.
    // The space inside the words must survive.
    const QString padded = QStringLiteral("\u00a0\t Kube rnetes\n\u0085\u2003");
    EXPECT_EQ(Unicode::trimmed(padded), QStringLiteral("Kube rnetes"));
    // The last space goes, but the newline before it stops the trimming and stays.
    EXPECT_EQ(Unicode::trimmedSpacesAndTabs(QStringLiteral(" \tterm\n ")), QStringLiteral("term\n"));
    // Spaces here include the no-break space and the em space, not only the ASCII one.
    EXPECT_EQ(Unicode::trimmedSpacesAndTabs(QStringLiteral("\u00a0term\u2003")), QStringLiteral("term"));
}

TEST(TextLayer, ComparesIgnoringCaseUpToCanonicalEquivalence)
{
    EXPECT_TRUE(Unicode::equalIgnoringCase(QStringLiteral("КУБЕР"), QStringLiteral("кубер")));
    // One side has a single accented letter and the other a capital E followed by U+0301, and they
    // compare equal. The accent itself still counts, as the next check shows, and so does
    // surrounding space.
    EXPECT_TRUE(Unicode::equalIgnoringCase(QStringLiteral("Caf\u00e9"), QStringLiteral("CAFE\u0301")));
    EXPECT_FALSE(Unicode::equalIgnoringCase(QStringLiteral("cafe"), QStringLiteral("café")));
    EXPECT_FALSE(Unicode::equalIgnoringCase(QStringLiteral("term"), QStringLiteral(" term")));
}

// One half is a number but not a digit, which is the whole difference between the two classes. A
// combining mark belongs to both words and counts by itself, since these functions see one scalar
// at a time.
TEST(TextLayer, ClassifiesScalarsForCountsOverEveryScalar)
{
    EXPECT_TRUE(Unicode::isLetterMarkOrDigit(U'7'));
    EXPECT_FALSE(Unicode::isLetterMarkOrDigit(U'½'));
    EXPECT_TRUE(Unicode::isLetterMarkOrNumber(U'½'));
    EXPECT_TRUE(Unicode::isLetterMarkOrNumber(U'\u0301'));
    EXPECT_FALSE(Unicode::isLetterMarkOrNumber(U'!'));
    // The Roman numeral twelve is a single scalar that carries a value, although it is no decimal
    // digit.
    EXPECT_TRUE(Unicode::hasNumericValue(QStringLiteral("Ⅻ")));
    EXPECT_FALSE(Unicode::hasNumericValue(QStringLiteral("x")));
}

} // namespace
