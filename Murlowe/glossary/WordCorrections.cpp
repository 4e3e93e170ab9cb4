/*
 * Finds which words an edit changed and pairs each new word with the old word it most likely
 * replaced. Both texts are split into words, shortestEditScript() gives the offsets removed and
 * inserted, and corrections() then matches insertions to removals by how close their offsets are.
 * Nothing is kept between calls.
 */
#include "Murlowe/glossary/WordCorrections.h"

#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace WordCorrections {

EditScript shortestEditScript(const QStringList& from, const QStringList& to)
{
    // Myers' greedy forward search, keeping each round's frontier to walk the path back.
    const qsizetype n = from.size();
    const qsizetype m = to.size();
    const qsizetype offset = n + m + 1;
    // Diagonal k is x - y, shifted by offset to a valid index. The zeros matter: round 0 reads
    // diagonal 1 before anything is written there, even when both lists are empty.
    std::vector<qsizetype> frontier(static_cast<size_t>(2 * offset + 1), 0);
    std::vector<std::vector<qsizetype>> rounds;
    auto at = [offset](std::vector<qsizetype>& v, qsizetype k) -> qsizetype& {
        return v[static_cast<size_t>(k + offset)];
    };

    qsizetype distance = 0;
    for (;; ++distance) {
        // This copy is the frontier before round d, so rounds[d] holds what round d - 1 reached.
        rounds.push_back(frontier);
        bool reached = false;
        for (qsizetype k = -distance; k <= distance && !reached; k += 2) {
            qsizetype x = (k == -distance || (k != distance && at(frontier, k - 1) < at(frontier, k + 1)))
                              ? at(frontier, k + 1)
                              : at(frontier, k - 1) + 1;
            qsizetype y = x - k;
            while (x < n && y < m && from.at(x) == to.at(y)) {
                ++x;
                ++y;
            }
            at(frontier, k) = x;
            reached = x >= n && y >= m;
        }
        if (reached)
            break;
    }

    EditScript script;
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = distance; d > 0; --d) {
        auto& previous = rounds[static_cast<size_t>(d)];
        const qsizetype k = x - y;
        // The same test as in the forward search, so the walk retraces its choices. From [a, b] to
        // [a, c] the distance is 2: d = 2 steps down and records insertion 1, d = 1 steps right
        // and records removal 1.
        const bool down = k == -d || (k != d && at(previous, k - 1) < at(previous, k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = at(previous, previousK);
        const qsizetype previousY = previousX - previousK;
        if (down)
            script.insertions.append(previousY);
        else
            script.removals.append(previousX);
        x = previousX;
        y = previousY;
    }
    std::sort(script.removals.begin(), script.removals.end());
    std::sort(script.insertions.begin(), script.insertions.end());
    return script;
}

QList<CorrectionPair> corrections(const QString& oldText, const QString& newText)
{
    const QStringList oldWords = Unicode::words(oldText, Unicode::WordCharacters::lettersAndNumbers);
    const QStringList newWords = Unicode::words(newText, Unicode::WordCharacters::lettersAndNumbers);
    const EditScript script = shortestEditScript(oldWords, newWords);

    struct Removal {
        qsizetype offset = 0;
        QString word;
        bool paired = false;
    };
    std::vector<Removal> removals;
    // Walked backwards so that higher offsets come first, which decides ties below: with removals
    // at 1 and 3 and an insertion at 2, the one at 3 is taken.
    for (auto it = script.removals.crbegin(); it != script.removals.crend(); ++it) {
        if (TextUnits::count(oldWords.at(*it)) > 1)
            removals.push_back({*it, oldWords.at(*it), false});
    }

    QList<CorrectionPair> pairs;
    QSet<QString> seen;
    for (const qsizetype insertion : script.insertions) {
        const QString& word = newWords.at(insertion);
        if (TextUnits::count(word) <= 1)
            continue;
        const QString key = Unicode::lowercased(word);
        if (seen.contains(key))
            continue;
        seen.insert(key);

        Removal* nearest = nullptr;
        for (Removal& removal : removals) {
            if (removal.paired)
                continue;
            // Strictly closer only: on a tie the earlier one in the list (higher old offset) stays.
            if (!nearest || std::abs(removal.offset - insertion) < std::abs(nearest->offset - insertion))
                nearest = &removal;
        }
        // A change of case alone counts as an added word: "api" to "API" gives an empty
        // misrecognized and "API". That removal stays unpaired, so a later insertion can still
        // take it.
        if (nearest && !Unicode::equalIgnoringCase(nearest->word, word)) {
            nearest->paired = true;
            pairs.append({nearest->word, word});
        } else {
            pairs.append({QString(), word});
        }
    }
    return pairs;
}

} // namespace WordCorrections
