/*
 * Pins down the clean-up of sound before recognition and of text after it, through tables of
 * inputs and expected results. The sound cases are synthetic signals whose lengths fall on or just
 * past the edges of 320-sample windows. The text cases cover closing phrases, output that is
 * mostly punctuation, and filler words; each row is a test of its own and shares no state with the
 * others.
 */
#include "Murlowe/engines/TranscriptFilters.h"

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"

#include <gtest/gtest.h>

namespace {

// The cases count 8,000 samples as half a second, so a window of 320 lasts 20 ms.
constexpr int kRate = TranscriptFilters::sampleRate;

// `voiced` samples of a loud square wave, then `silent` samples of near silence.
std::vector<float> voicedThenSilent(std::size_t voiced, std::size_t silent, float silence = 0.0005f)
{
    std::vector<float> samples;
    samples.reserve(voiced + silent);
    // Alternating the sign keeps the level at 0.5 over any stretch of samples.
    for (std::size_t i = 0; i < voiced; ++i)
        samples.push_back(i % 2 == 0 ? 0.5f : -0.5f);
    samples.insert(samples.end(), silent, silence);
    return samples;
}

struct TrimCase {
    const char* name;
    std::vector<float> samples;
    std::size_t expectedCount;
};

class SilentTailTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(SilentTailTrim, KeepsOrCutsTheTail)
{
    const TrimCase& c = GetParam();
    const std::vector<float> trimmed = TranscriptFilters::trimSilentTail(c.samples);
    // The size must be checked first: std::equal walks the whole trimmed result and would run past
    // the input if that were longer.
    ASSERT_EQ(trimmed.size(), c.expectedCount);
    EXPECT_TRUE(std::equal(trimmed.begin(), trimmed.end(), c.samples.begin()));
}

// In the partial case 3,300 voiced samples fill ten windows and 100 samples of an eleventh, whose
// level is still about 0.28. The voiced end is therefore 11 × 320 = 3,520, and 8,000 samples are
// kept after it. In the all-quiet case a threshold taken from the peak alone would count every
// window as voiced, so a fixed floor has to apply as well.
INSTANTIATE_TEST_SUITE_P(
    Tails, SilentTailTrim,
    testing::Values(
        // 12,800 samples of silence after the last voiced window stay.
        TrimCase{"exactly_0_8_s_tail_stays", voicedThenSilent(3200, 12800), 3200 + 12800},
        // One more sample of silence and the tail is cut to half a second after the voiced end.
        TrimCase{"longer_tail_cut_to_half_second", voicedThenSilent(3200, 12801), 3200 + 8000},
        // A voiced end that is not window-aligned still counts its whole window.
        TrimCase{"partial_window_counts_whole", voicedThenSilent(3300, 20000), 3520 + 8000},
        // Quieter than the floor everywhere: nothing is voiced and the whole recording is kept.
        TrimCase{"all_quiet_kept_whole", voicedThenSilent(0, 40000, 0.005f), 40000},
        // 320 samples or fewer are not analysed.
        TrimCase{"one_window_kept", voicedThenSilent(0, 320), 320}, TrimCase{"empty_kept", {}, 0}),
    [](const testing::TestParamInfo<TrimCase>& testInfo) { return testInfo.param.name; });

TEST(VoiceAnalysis, MeasuresWindowsAgainstTheFloorAndThePeak)
{
    // Loud, but a single window is too short to analyse; the next line is long enough but has no
    // voice.
    EXPECT_FALSE(TranscriptFilters::analyzeVoice(std::vector<float>(320, 0.3f), kRate));
    EXPECT_FALSE(TranscriptFilters::prepareForTranscription(std::vector<float>(1000, 0.0f), kRate));

    // Loud first window; the later ones sit just above and just below 2.5 % of its level.
    std::vector<float> samples(320, 1.0f);
    samples.insert(samples.end(), 320, 0.026f);
    samples.insert(samples.end(), 100, 0.024f);
    // 320 + 320 + 100 samples make three windows, and the threshold is 2.5 % of the peak, 0.025.
    // The second window at 0.026 passes and the third at 0.024 does not, so the last voiced index,
    // counted from 0, is 1.
    const auto analysis = TranscriptFilters::analyzeVoice(samples, kRate);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->windowSize, 320);
    ASSERT_EQ(analysis->windowRMS.size(), 3u); // the last window is shorter
    EXPECT_FLOAT_EQ(analysis->peak, 1.0f);
    EXPECT_FLOAT_EQ(analysis->voiceThreshold, 0.025f);
    // The level is averaged over the window's own 100 samples; dividing by 320 would give about
    // 0.013.
    EXPECT_NEAR(analysis->windowRMS[2], 0.024f, 1e-6);
    EXPECT_EQ(analysis->lastVoicedWindow, 1);
}

struct TextCase {
    const char* input;
    const char* expected;
};

class ClosingPhrases : public testing::TestWithParam<TextCase> {};

TEST_P(ClosingPhrases, AreRemovedOnlyAtASentenceBoundary)
{
    EXPECT_EQ(TranscriptFilters::stripTailHallucinations(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// A space before the phrase is enough for it to go, even in mid-sentence, while one glued to a
// letter or a comma stays. Removal repeats, so two closing phrases in a row both go. Case and
// trailing marks do not matter, and a plain "Thank you" is kept as possible speech.
INSTANTIATE_TEST_SUITE_P(
    Phrases, ClosingPhrases,
    testing::Values(TextCase{"Привет. Спасибо за просмотр!", "Привет."}, TextCase{"Спасибо за просмотр.", ""},
                    TextCase{"Это проект. Thanks for watching.", "Это проект."},
                    TextCase{"This is great. Thank you.", "This is great. Thank you."},
                    TextCase{"Thank you", "Thank you"},
                    TextCase{"Он сказал спасибо за просмотр", "Он сказал"},
                    TextCase{"наспасибо за просмотр", "наспасибо за просмотр"},
                    TextCase{"Привет, спасибо за просмотр", "Привет,"},
                    TextCase{"Привет,спасибо за просмотр", "Привет,спасибо за просмотр"},
                    TextCase{"Привет. Продолжение следует... Спасибо за просмотр.", "Привет."},
                    TextCase{"  Всё готово!\n", "Всё готово!"},
                    TextCase{"Итак… СПАСИБО ЗА ПРОСМОТР»", "Итак…"},
                    TextCase{"Готово.\nСубтитры создавал Velmorand", "Готово."}, TextCase{"", ""}));

struct DegenerateCase {
    const char* text;
    bool degenerate;
};

class DegenerateOutput : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateOutput, NeedsEightCharactersAndAFifthAlphanumeric)
{
    EXPECT_EQ(WhisperBridgeProtocol::isDegenerateOutput(QString::fromUtf8(GetParam().text)),
              GetParam().degenerate)
        << GetParam().text;
}

// Length is counted after trimming: seven dots stay acceptable even with spaces around them, eight
// do not. Two letters in eight characters are 0.25 and pass, one in nine is 0.11 and fails. In the
// combining case counting the breve gives 2 of 8; without it 1 of 8 would be degenerate.
INSTANTIATE_TEST_SUITE_P(Texts, DegenerateOutput,
                         testing::Values(DegenerateCase{"........", true}, DegenerateCase{"ok!!!!!!", false},
                                         DegenerateCase{"a!!!!!!!!", true}, DegenerateCase{".......", false},
                                         DegenerateCase{"   .......   ", false},
                                         // и + combining breve: one character, two alphanumeric scalars.
                                         DegenerateCase{"\u0438\u0306!!!!!!!", false},
                                         DegenerateCase{"🙂🙂🙂🙂🙂🙂🙂🙂", true},
                                         DegenerateCase{"Привет, мир!", false}));

class FillerWords : public testing::TestWithParam<TextCase> {};

TEST_P(FillerWords, AreDroppedWithTheirPunctuation)
{
    EXPECT_EQ(SherpaGigaAMBridge::stripFillers(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// A filler takes the punctuation around it along, and the first letter left is made a capital. A
// single "а" is a real word and stays while "аа" goes, and "эммм" is not among the fillers. Spaces
// before punctuation are removed and a line break becomes a space, but a no-break space survives.
INSTANTIATE_TEST_SUITE_P(
    Fillers, FillerWords,
    testing::Values(TextCase{"Э-э, ну, ммм, давайте.", "Ну, давайте."},
                    TextCase{"Ну э... пойдём", "Ну пойдём"}, TextCase{"мм... ладно", "Ладно"},
                    TextCase{"эм", ""}, TextCase{"а я думаю", "А я думаю"}, TextCase{"аа я думаю", "Я думаю"},
                    TextCase{"эммм да", "Эммм да"}, TextCase{"привет ,\nмир !", "Привет, мир!"},
                    TextCase{"(Ээм) так — вот", "Так — вот"}, TextCase{"ну\u00A0э ладно", "Ну\u00A0э ладно"},
                    TextCase{"5 минут", "5 минут"}, TextCase{"Ок ?", "Ок?"}, TextCase{"", ""}));
} // namespace
