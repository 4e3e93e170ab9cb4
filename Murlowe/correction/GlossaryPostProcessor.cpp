/*
 * Replaces spans of a transcript that sound like a glossary phrase with the term's own spelling.
 * The text is cut into letter-only tokens, and runs of neighbouring tokens (windows) are compared
 * with candidates made from each term and its variants. Candidates claim tokens in order, longest
 * phrase first, and a claimed token is closed to later ones. Replacements are collected first and
 * written in one pass at the end, so token offsets keep referring to the unchanged input. The
 * prepared candidates are shared between calls under a mutex.
 */
#include "Murlowe/correction/GlossaryPostProcessor.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/correction/PhoneticEncoder.h"

#include <QHash>
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One phrase to listen for, either a term or a variant. The canonical fields always hold the term,
// so a matched variant is still written as the term.
struct Candidate {
    QString canonical;
    QString canonicalLowered;
    // The number of tokens a window must have to be compared with this phrase.
    qsizetype words = 1;
    TextUnits phraseKey;
};

struct Replacement {
    qsizetype start = 0; // first token of the window
    qsizetype end = 0;   // one past its last token
    QString canonical;
};

// One side of a comparison with its phonetic key made once.
struct Keyed {
    TextUnits key;
    QString lowered;
};

Keyed keyed(const QString& text)
{
    return {TextUnits(PhoneticEncoder::encode(text)), Unicode::lowercased(text)};
}

} // namespace

QList<GlossaryPostProcessor::Token> GlossaryPostProcessor::tokenize(const QString& text)
{
    // Anything but a letter ends a word: "клод-код" gives two tokens, at offsets 0–4 and 5–8.
    QList<Token> tokens;
    const TextUnits characters(text);
    qsizetype i = 0;
    while (i < characters.size()) {
        if (!Unicode::isLetter(characters.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < characters.size() && Unicode::isLetter(characters.at(end)))
            ++end;
        // The loop counts characters, but the text is cut by code units, so both ends are
        // converted.
        const qsizetype startOffset = characters.offsetOf(i);
        const qsizetype endOffset = characters.offsetOf(end);
        tokens.append({text.mid(startOffset, endOffset - startOffset), startOffset, endOffset});
        i = end;
    }
    return tokens;
}

qsizetype GlossaryPostProcessor::wordCount(const QString& text)
{
    // At least 1, so a phrase without letters still has a usable window length.
    return std::max<qsizetype>(1, tokenize(text).size());
}

namespace {

// The matcher's test on keys already made: checked cheapest first, same outcome.
bool keysMatch(const TextUnits& window, const TextUnits& phrase)
{
    if (window.isEmpty() || phrase.isEmpty() || window.at(0) != phrase.at(0))
        return false;
    // The ratio bounds the length difference before the costlier similarity is computed: keys of 4
    // and 6 units give 0.667 and fail, 5 and 7 give 0.714 and go on.
    const auto longer = static_cast<double>(std::max(window.size(), phrase.size()));
    const auto shorter = static_cast<double>(std::min(window.size(), phrase.size()));
    if (shorter / longer < GlossaryPostProcessor::minLengthRatio)
        return false;
    return PhoneticEncoder::similarityOfKeys(window, phrase) >= GlossaryPostProcessor::similarityThreshold;
}

// The candidates of one glossary, longest phrases first, with their phonetic keys. Dictations
// meet the same glossary again and again, so the last one prepared is kept.
struct PreparedGlossary {
    QList<GlossaryEntry> entries;
    std::vector<Candidate> candidates;
};

// wordCount comes in as a pointer because it is a private member that this free function cannot
// name.
std::shared_ptr<const PreparedGlossary> prepared(const QList<GlossaryEntry>& entries,
                                                 qsizetype (*wordCount)(const QString&))
{
    static std::mutex mutex;
    static std::shared_ptr<const PreparedGlossary> last;
    {
        const std::lock_guard lock(mutex);
        // Compared by content, so an edited glossary is prepared afresh.
        if (last && last->entries == entries)
            return last;
    }
    // Built outside the lock, so other callers are not held up. Two threads may prepare at once;
    // the later one replaces the kept result, and callers still using the earlier one hold it
    // through their own pointer.
    auto glossary = std::make_shared<PreparedGlossary>();
    glossary->entries = entries;
    for (const GlossaryEntry& entry : entries) {
        const QString canonical = Unicode::trimmed(entry.term);
        if (canonical.isEmpty())
            continue;
        const QString canonicalLowered = Unicode::lowercased(canonical);
        auto add = [&](const QString& phrase) {
            glossary->candidates.push_back(
                {canonical, canonicalLowered, wordCount(phrase), TextUnits(PhoneticEncoder::encode(phrase))});
        };
        add(canonical);
        for (const QString& variant : entry.variants) {
            const QString phrase = Unicode::trimmed(variant);
            if (!phrase.isEmpty())
                add(phrase);
        }
    }
    // Longer phrases must claim their tokens before shorter ones can take part of them. The sort
    // is stable, so among equal lengths the earlier glossary entry wins, and a term goes before
    // its variants.
    std::stable_sort(glossary->candidates.begin(), glossary->candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.words > b.words; });
    const std::lock_guard lock(mutex);
    last = glossary;
    return last;
}

} // namespace

QString GlossaryPostProcessor::apply(const QString& text, const QList<GlossaryEntry>& entries)
{
    if (text.isEmpty() || entries.isEmpty())
        return text;
    const QList<Token> tokens = tokenize(text);
    if (tokens.isEmpty())
        return text;
    const std::shared_ptr<const PreparedGlossary> glossary = prepared(entries, &wordCount);

    // Every window of a length is keyed once and indexed by what a candidate can match in it:
    // its lowered text and the first unit of its key, which keysMatch needs to agree.
    struct WindowsOfLength {
        std::vector<Keyed> windows; // by first token
        QHash<QString, QList<qsizetype>> byLowered;
        QHash<QString, QList<qsizetype>> byFirstUnit;
    };
    QHash<qsizetype, WindowsOfLength> indexes;
    // Built on the first request for a length. The returned reference is used for one candidate
    // only, since inserting another length may move the stored values.
    auto windowsOfLength = [&](qsizetype length) -> const WindowsOfLength& {
        auto found = indexes.find(length);
        if (found != indexes.end())
            return *found;
        WindowsOfLength index;
        // Five tokens and a length of 2 give starts 0 to 3. Starts are appended in ascending
        // order, which the union below relies on.
        for (qsizetype start = 0; start + length <= tokens.size(); ++start) {
            QStringList words;
            for (qsizetype i = start; i < start + length; ++i)
                words.append(tokens[i].text);
            // Tokens are joined by one space whatever stood between them, so "claude-code" and
            // "claude code" give the same window.
            Keyed window = keyed(words.join(u' '));
            index.byLowered[window.lowered].append(start);
            if (!window.key.isEmpty())
                index.byFirstUnit[window.key.at(0).toString()].append(start);
            index.windows.push_back(std::move(window));
        }
        return *indexes.insert(length, std::move(index));
    };
    static const QList<qsizetype> none;
    auto startsOf = [](const QHash<QString, QList<qsizetype>>& index,
                       const QString& key) -> const QList<qsizetype>& {
        const auto found = index.find(key);
        return found == index.end() ? none : *found;
    };

    // One flag per token, set when a window containing it is replaced or already reads as the
    // term.
    std::vector<bool> consumed(static_cast<size_t>(tokens.size()), false);
    QList<Replacement> replacements;
    std::vector<qsizetype> starts;
    for (const Candidate& candidate : glossary->candidates) {
        const qsizetype length = std::max<qsizetype>(1, candidate.words);
        if (tokens.size() < length)
            continue;
        const WindowsOfLength& index = windowsOfLength(length);
        // Only these windows can change anything for this candidate; they are visited in the
        // order of the transcript, as a scan of every window would meet them.
        const QList<qsizetype>& same = startsOf(index.byLowered, candidate.canonicalLowered);
        const QList<qsizetype>& alike =
            candidate.phraseKey.isEmpty() ? none
                                          : startsOf(index.byFirstUnit, candidate.phraseKey.at(0).toString());
        starts.clear();
        // Both lists are sorted, so the union is too, and a start found in both is visited once.
        std::set_union(same.begin(), same.end(), alike.begin(), alike.end(), std::back_inserter(starts));
        for (const qsizetype start : starts) {
            const auto first = consumed.begin() + start;
            if (std::any_of(first, first + length, [](bool taken) { return taken; }))
                continue;
            const Keyed& spoken = index.windows[static_cast<size_t>(start)];
            if (spoken.lowered == candidate.canonicalLowered) {
                // Already reads as the term: kept as spoken and out of reach of later candidates.
                std::fill(first, first + length, true);
                continue;
            }
            if (keysMatch(spoken.key, candidate.phraseKey)) {
                replacements.append({start, start + length, candidate.canonical});
                std::fill(first, first + length, true);
            }
        }
    }
    if (replacements.isEmpty())
        return text;

    // Matches were found in candidate order, but the text is rebuilt from left to right. The
    // claimed flags rule out overlaps, so the cursor never moves back.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
    QString result;
    qsizetype cursor = 0;
    for (const Replacement& replacement : replacements) {
        const qsizetype from = tokens[replacement.start].start;
        result += QStringView(text).mid(cursor, from - cursor);
        result += replacement.canonical;
        // Skips the whole window, including a hyphen or space between its tokens.
        cursor = tokens[replacement.end - 1].end;
    }
    result += QStringView(text).mid(cursor);
    return result;
}
