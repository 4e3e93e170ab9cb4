/*
 * Runs a table of texts through the period trimming twice: with the flag on, the listed result
 * must come back, and with it off, the input itself. What stands inside the text decides whether
 * its last period goes.
 */
#include "Murlowe/dictation/SentencePunctuation.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* input;
    const char* result;
};

class TrailingPeriodTest : public testing::TestWithParam<Case> {};

TEST_P(TrailingPeriodTest, DropsThePeriodOfOneSentenceOnly)
{
    const QString input = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(SentencePunctuation::trimmingTrailingPeriodIfSingleSentence(input, true),
              QString::fromUtf8(GetParam().result));
    // With the flag off even the outer spaces stay: "  Hello world.  " comes back whole, where the
    // call above gives "Hello world".
    EXPECT_EQ(SentencePunctuation::trimmingTrailingPeriodIfSingleSentence(input, false), input);
}

// The letter after an inner period matters: "ok. fine." loses its last one, "Hello. World." keeps
// both. A blank text keeps its spaces.
INSTANTIATE_TEST_SUITE_P(Texts, TrailingPeriodTest,
                         testing::Values(Case{"Привет.", "Привет"}, Case{"  Hello world.  ", "Hello world"},
                                         Case{"Hello. World.", "Hello. World."},
                                         Case{"It costs 5. 10 more.", "It costs 5. 10 more."},
                                         Case{"ok. fine.", "ok. fine"},
                                         Case{"Version 2.0 is out.", "Version 2.0 is out"},
                                         Case{"See e.g.", "See e.g."}, Case{"Done...", "Done..."},
                                         Case{"Really?", "Really?"}, Case{"Wait... what.", "Wait... what"},
                                         Case{"Это т.е.", "Это т.е."},
                                         Case{"Первое.\nВторое.", "Первое.\nВторое."},
                                         Case{"Как дела? хорошо.", "Как дела? хорошо"}, Case{".", ""},
                                         Case{"  ", "  "}, Case{"", ""}));

} // namespace
