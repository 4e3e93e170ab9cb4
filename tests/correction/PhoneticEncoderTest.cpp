/*
 * Pins the keys that Russian and Latin spellings are encoded to, and the similarity and threshold
 * that decide whether two words may be one misheard word. Texts are held as UTF-8 literals and
 * converted to QString in the test bodies. The pairs in the last test also appear in the score
 * table, which shows between which scores the threshold lies.
 */
#include "Murlowe/correction/PhoneticEncoder.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* text;
    const char* key;
};

class PhoneticKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(PhoneticKeyTest, EncodesToKey)
{
    EXPECT_EQ(PhoneticEncoder::encode(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().key));
}

// A hyphen and a space give the same key, yet a word break still matters: in "anthill" the h
// leaves no trace, while in "ant hill" it becomes х. Digits and punctuation add nothing, so such
// texts have an empty key.
INSTANTIATE_TEST_SUITE_P(
    Keys, PhoneticKeyTest,
    testing::Values(KeyCase{"клод код", "клаткат"}, KeyCase{"клод-код", "клаткат"},
                    KeyCase{"Claude Code", "клаудикади"}, KeyCase{"юз стейт", "устийт"},
                    // a soft sign still follows when devoicing is judged
                    KeyCase{"хлеб", "хлип"}, KeyCase{"хлебь", "хлиб"},
                    // only the last of a run is devoiced; collapsing runs afterwards
                    KeyCase{"вазз", "вазс"}, KeyCase{"shch", "шч"}, KeyCase{"tsh", "тш"},
                    KeyCase{"query", "квири"}, KeyCase{"exchange", "иксчанги"}, KeyCase{"yoyo", "а"},
                    KeyCase{"anthill", "антил"}, KeyCase{"ant hill", "антхил"}, KeyCase{"ДОКТОР", "дактар"},
                    KeyCase{"doctor", "дактар"}, KeyCase{"123", ""}, KeyCase{"", ""}, KeyCase{"!?", ""},
                    // a Latin letter with a combining mark is one character, copied unchanged
                    KeyCase{"cafe\xcc\x81", "каф"
                                            "e\xcc\x81"}));

struct ScoreCase {
    const char* first;
    const char* second;
    double score;
};

class PhoneticScoreTest : public testing::TestWithParam<ScoreCase> {};

// Both argument orders must score alike. Two texts with empty keys score 0 and not 1, so
// punctuation does not match punctuation.
TEST_P(PhoneticScoreTest, ScoresBothWays)
{
    const auto first = QString::fromUtf8(GetParam().first);
    const auto second = QString::fromUtf8(GetParam().second);
    // Scores such as 1 - 1/6 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(PhoneticEncoder::similarity(first, second), GetParam().score, 1e-9);
    EXPECT_NEAR(PhoneticEncoder::similarity(second, first), GetParam().score, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Scores, PhoneticScoreTest,
                         testing::Values(ScoreCase{"doctor", "доктор", 1.0}, ScoreCase{"кот", "123", 0.0},
                                         ScoreCase{"!", "?", 0.0}, ScoreCase{"", "", 0.0},
                                         ScoreCase{"постгрес", "PostgreSQL", 0.5},
                                         ScoreCase{"дом", "домик", 0.5}, ScoreCase{"кот", "коты", 0.75},
                                         ScoreCase{"anthill", "антхил", 1.0 - 1.0 / 6.0},
                                         ScoreCase{"pothole", "потхол", 1.0 - 2.0 / 6.0},
                                         ScoreCase{"вазз", "вас", 0.75}));

// The pair at 1 - 1/6, about 0.83, is accepted and the one at 0.75 is refused, so the threshold
// lies above 0.75 and at most at 0.83.
TEST(PhoneticMisrecognitionTest, HoldsFromTheThreshold)
{
    EXPECT_TRUE(PhoneticEncoder::isLikelyMisrecognition(u"anthill"_qs, u"антхил"_qs));
    EXPECT_FALSE(PhoneticEncoder::isLikelyMisrecognition(u"pothole"_qs, u"потхол"_qs));
    EXPECT_FALSE(PhoneticEncoder::isLikelyMisrecognition(u"вазз"_qs, u"вас"_qs));
    EXPECT_TRUE(PhoneticEncoder::isLikelyMisrecognition(u"doctor"_qs, u"доктор"_qs));
}

} // namespace
