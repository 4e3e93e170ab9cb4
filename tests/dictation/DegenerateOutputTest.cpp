#include "Murlowe/dictation/WhisperBridgeProtocol.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    bool degenerate;
};

class DegenerateOutputTest : public testing::TestWithParam<Case> {};

TEST_P(DegenerateOutputTest, JudgesTheShareOfLettersAndDigits)
{
    EXPECT_EQ(WhisperBridgeProtocol::isDegenerateOutput(QString::fromUtf8(GetParam().text)),
              GetParam().degenerate)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DegenerateOutputTest,
    testing::Values(Case{"", false}, Case{"!!!!!!!", false}, // under 8 characters
                    Case{"  \n!!!!!!! \n", false},           // trimmed before counting
                    Case{"!!!!!!!!", true}, Case{"........,,,,", true},
                    Case{"a!!!!!!!", true},    // 1 of 8 is below a fifth
                    Case{"ab!!!!!!!!", false}, // 2 of 10 is exactly a fifth
                    Case{"Привет, мир", false}, Case{"12345678", false},
                    Case{"🙂🙂🙂🙂🙂🙂🙂🙂", true}, // symbols, one scalar pair each
                    Case{"й̈!!!!!!!", false})); // the mark is a scalar of its own: 2 of 8 characters

} // namespace
