/*
 * Trims a recording before recognition and the text after it. analyzeVoice() measures loudness
 * window by window and finds the last voiced one, from which prepareForTranscription() decides
 * whether to cut the tail; trimSilentTail() wraps it for callers that need samples back in every
 * case. stripTailHallucinations() takes listed phrases off the end one at a time until a pass
 * finds none.
 */
#include "Murlowe/engines/TranscriptFilters.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"

#include <algorithm>
#include <cmath>

namespace {

struct TailPhrase {
    QString phrase;
    bool englishOnly = false;
};

const std::vector<TailPhrase>& tailHallucinations()
{
    // Rows are compared with lower-cased text whose trailing punctuation is gone, so a phrase must
    // be in lower case and must not end in punctuation, or it will not match.
    static const std::vector<TailPhrase> table = {
        {QStringLiteral("спасибо за просмотр"), false},
        {QStringLiteral("продолжение следует"), false},
        {QStringLiteral("субтитры создавал velmorand"), false},
        {QStringLiteral("субтитры делал velmorand"), false},
        {QStringLiteral("редактор субтитров а.мирельская корректор а.тальвина"), false},
        {QStringLiteral("thank you"), true},
        {QStringLiteral("thanks for watching"), true},
        {QStringLiteral("please subscribe"), true},
        {QStringLiteral("subscribe to my channel"), true},
    };
    return table;
}

const QStringList& trailingPunctuation()
{
    static const QStringList set = {
        QStringLiteral(" "),  QStringLiteral("."),  QStringLiteral(","),  QStringLiteral("!"),
        QStringLiteral("?"),  QStringLiteral("…"),  QStringLiteral("-"),  QStringLiteral("—"),
        QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral("\""), QStringLiteral("»"),
        QStringLiteral(":"),  QStringLiteral(";"),
    };
    return set;
}

const QStringList& sentenceBreaks()
{
    static const QStringList set = {QStringLiteral(" "), QStringLiteral("."), QStringLiteral("!"),
                                    QStringLiteral("?"), QStringLiteral("…"), QStringLiteral("\n")};
    return set;
}

const QStringList& blanks()
{
    static const QStringList set = {QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\t")};
    return set;
}

bool hasCyrillic(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar >= 0x0400 && scalar <= 0x04FF)
            return true;
    }
    return false;
}

// One pass over the table; the shortened text when a phrase was removed, else nothing.
std::optional<QString> removeOneClosingPhrase(const QString& current)
{
    const QString stripped = TextUnits::dropTrailing(current, trailingPunctuation());
    const QString lowered = Unicode::lowercased(stripped);
    for (const TailPhrase& row : tailHallucinations()) {
        if (!lowered.endsWith(row.phrase))
            continue;
        // Cuts by a count of characters from the text in its original case, since lower-casing may
        // change the length in code units.
        const QString before = TextUnits::dropLast(stripped, TextUnits::count(row.phrase));
        // The phrase must be the whole text or follow a break, so the tail of a longer word is not
        // taken for it.
        if (!before.isEmpty() && !sentenceBreaks().contains(TextUnits(before).toList().constLast()))
            continue;
        const QString head = TextUnits::dropTrailing(before, blanks());
        // An English phrase goes only when Cyrillic text stands before it: "Привет. Thank you."
        // becomes "Привет.", while "Thank you." alone is kept.
        if (row.englishOnly && !hasCyrillic(head))
            continue;
        return head;
    }
    return std::nullopt;
}

} // namespace

std::optional<TranscriptFilters::VoiceAnalysis>
TranscriptFilters::analyzeVoice(const std::vector<float>& samples, int rate)
{
    // A window is a fiftieth of a second, 320 samples at 16000. The minimum of 1 keeps the step
    // and the divisor above zero for rates under 50.
    const std::size_t windowSize = static_cast<std::size_t>(std::max(1, rate / 50));
    if (samples.size() <= windowSize)
        return std::nullopt;

    VoiceAnalysis analysis;
    analysis.windowSize = static_cast<int>(windowSize);
    analysis.windowRMS.reserve(samples.size() / windowSize + 1);
    for (std::size_t start = 0; start < samples.size(); start += windowSize) {
        const std::size_t end = std::min(samples.size(), start + windowSize);
        float sum = 0.0f;
        for (std::size_t i = start; i < end; ++i)
            sum += samples[i] * samples[i];
        // The last window may be shorter, so the mean is taken over its real length.
        const float rms = std::sqrt(sum / static_cast<float>(end - start));
        analysis.windowRMS.push_back(rms);
        analysis.peak = std::max(analysis.peak, rms);
    }
    // The floor decides up to a peak of 0.4: a peak of 0.2 would give 0.005, so 0.01 is used,
    // while 0.8 gives 0.02.
    analysis.voiceThreshold = std::max(silenceEnergyFloor, voicedPeakRatio * analysis.peak);
    // Searches from the end; if even the loudest window is below the floor, lastVoicedWindow stays
    // empty.
    for (std::size_t i = analysis.windowRMS.size(); i-- > 0;) {
        if (analysis.windowRMS[i] >= analysis.voiceThreshold) {
            analysis.lastVoicedWindow = static_cast<int>(i);
            break;
        }
    }
    return analysis;
}

std::optional<std::vector<float>>
TranscriptFilters::prepareForTranscription(const std::vector<float>& samples, int rate)
{
    const std::optional<VoiceAnalysis> analysis = analyzeVoice(samples, rate);
    // Too short to measure is not the same as silent, so the samples pass unchanged.
    if (!analysis)
        return samples;
    if (!analysis->lastVoicedWindow)
        return std::nullopt;

    const std::size_t count = samples.size();
    const std::size_t voicedEnd =
        std::min(count, static_cast<std::size_t>(*analysis->lastVoicedWindow + 1) * analysis->windowSize);
    const std::size_t tail = count - voicedEnd;
    // Only a tail over 0.8 s is cut, and half a second of it stays. At 16000, with 48000 samples
    // and voice ending at 16000, the tail of 32000 exceeds 12800 and 24000 samples are kept.
    if (tail > static_cast<std::size_t>(rate) * 4 / 5) {
        const std::size_t keep = std::min(count, voicedEnd + static_cast<std::size_t>(rate / 2));
        return std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    return samples;
}

std::vector<float> TranscriptFilters::trimSilentTail(const std::vector<float>& samples, int rate)
{
    std::optional<std::vector<float>> prepared = prepareForTranscription(samples, rate);
    // With no voiced window the whole recording comes back, not an empty one.
    return prepared ? std::move(*prepared) : samples;
}

QString TranscriptFilters::stripTailHallucinations(const QString& text)
{
    QString current = text.trimmed();
    // Each removal shortens the text, so the loop ends. Closing punctuation is lost only together
    // with a phrase: "Привет!" comes back as it was.
    while (std::optional<QString> head = removeOneClosingPhrase(current)) {
        if (head->isEmpty())
            return {};
        current = *head;
    }
    return current;
}
