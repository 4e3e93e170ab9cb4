/*
 * Reduces text to a key of how it sounds and scores two keys by edit distance. encode()
 * lowercases, rewrites Latin letters as Cyrillic, merges vowels, devoices consonants before a
 * non-letter, then drops signs, non-letters and adjacent repeats. The order matters: the later
 * tables hold lowercase Cyrillic letters only. similarity() encodes both texts and leaves the
 * score to similarityOfKeys(), which settles the simple cases before it calls levenshtein().
 */
#include "Murlowe/correction/PhoneticEncoder.h"

#include "Murlowe/base/Unicode.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <vector>

namespace {

// The replacement is a string rather than a character because one pair, "qu", gives two letters.
struct Digraph {
    QChar first;
    QChar second;
    const char16_t* cyrillic;
};

// Applied one after another in this order, each over the result of the ones before.
constexpr std::array<Digraph, 12> kDigraphs{{
    {u's', u'h', u"ш"},
    {u'c', u'h', u"ч"},
    {u'z', u'h', u"ж"},
    {u'k', u'h', u"х"},
    {u't', u's', u"ц"},
    {u'y', u'u', u"ю"},
    {u'y', u'a', u"я"},
    {u'y', u'o', u"ё"},
    {u'p', u'h', u"ф"},
    {u't', u'h', u"т"},
    {u'c', u'k', u"к"},
    {u'q', u'u', u"кв"},
}};

// Indexed by a letter's distance from 'a', so the entries must stay in alphabetical order; j and x
// expand to two letters.
constexpr std::array<const char16_t*, 26> kLetters{
    u"а", u"б", u"к", u"д", u"и", u"ф", u"г", u"х", u"и", u"дж", u"к",  u"л", u"м",
    u"н", u"о", u"п", u"к", u"р", u"с", u"т", u"у", u"в", u"в",  u"кс", u"и", u"з",
};

// Looked up once for each character, with no chaining, so every value must already be the final
// vowel: я goes straight to а.
const QHash<QChar, QChar>& vowelReduction()
{
    static const QHash<QChar, QChar> table{
        {u'о', u'а'}, {u'я', u'а'}, {u'ё', u'а'}, {u'ю', u'у'}, {u'ы', u'и'}, {u'э', u'и'}, {u'е', u'и'},
    };
    return table;
}

const QHash<QChar, QChar>& devoicing()
{
    static const QHash<QChar, QChar> table{
        {u'б', u'п'}, {u'в', u'ф'}, {u'г', u'к'}, {u'д', u'т'}, {u'ж', u'ш'}, {u'з', u'с'},
    };
    return table;
}

// The counterpart of a one-unit character in a table, or the character itself.
QString mapped(QStringView character, const QHash<QChar, QChar>& table)
{
    if (character.size() == 1) {
        const auto found = table.constFind(character.at(0));
        if (found != table.constEnd())
            return QString(*found);
    }
    return character.toString();
}

bool isSign(QStringView character)
{
    return character == u"ь" || character == u"ъ";
}

} // namespace

QString PhoneticEncoder::transliterateLatinToCyrillic(const QString& text)
{
    const TextUnits units(text);
    std::vector<QString> characters;
    characters.reserve(static_cast<size_t>(units.size()));
    for (qsizetype i = 0; i < units.size(); ++i)
        characters.push_back(units.at(i).toString());

    // A full pass for each pair makes the table order decide overlaps: in "tsh" the earlier "sh"
    // wins and leaves т and ш, so "ts" no longer matches.
    for (const Digraph& digraph : kDigraphs) {
        std::vector<QString> replaced;
        replaced.reserve(characters.size());
        for (size_t i = 0; i < characters.size(); ++i) {
            if (i + 1 < characters.size() && characters[i] == digraph.first &&
                characters[i + 1] == digraph.second) {
                replaced.push_back(QString::fromUtf16(digraph.cyrillic));
                ++i;
            } else {
                replaced.push_back(characters[i]);
            }
        }
        characters = std::move(replaced);
    }

    QString result;
    result.reserve(text.size() + 4);
    for (const QString& character : characters) {
        // The range check keeps the table index within 0 to 25; Cyrillic letters, digits and
        // multi-unit characters pass through unchanged.
        if (character.size() == 1 && character.at(0) >= u'a' && character.at(0) <= u'z')
            result += QString::fromUtf16(kLetters[static_cast<size_t>(character.at(0).unicode() - u'a')]);
        else
            result += character;
    }
    return result;
}

QString PhoneticEncoder::encode(const QString& text)
{
    const TextUnits units(transliterateLatinToCyrillic(Unicode::lowercased(text)));

    std::vector<QString> characters;
    characters.reserve(static_cast<size_t>(units.size()));
    for (qsizetype i = 0; i < units.size(); ++i)
        characters.push_back(mapped(units.at(i), vowelReduction()));

    // Judged on the list as it stands: a following soft sign still counts as a letter here.
    for (size_t i = 0; i < characters.size(); ++i) {
        // Needs the spaces and punctuation still in the list, since they mark where words end.
        // "год" becomes "гат", but in "медь" the д stands before a letter and stays, giving "мид".
        const bool atEnd = i + 1 == characters.size();
        if (atEnd || !Unicode::isLetter(characters[i + 1]))
            characters[i] = mapped(characters[i], devoicing());
    }

    QString key;
    const QString* last = nullptr;
    for (const QString& character : characters) {
        if (isSign(character) || !Unicode::isLetter(character))
            continue;
        // Compares with the last character kept, so a repeat collapses even across a dropped
        // space: "кот там" gives "катам". The pointer stays valid because the list is not changed
        // here.
        if (last != nullptr && *last == character)
            continue;
        key += character;
        last = &character;
    }
    return key;
}

qsizetype PhoneticEncoder::levenshtein(const TextUnits& first, const TextUnits& second)
{
    if (first.isEmpty())
        return second.size();
    if (second.isEmpty())
        return first.size();
    // The characters are sliced once: the inner loop compares every pair.
    auto slices = [](const TextUnits& units) {
        std::vector<QStringView> list;
        list.reserve(static_cast<size_t>(units.size()));
        for (qsizetype i = 0; i < units.size(); ++i)
            list.push_back(units.at(i));
        return list;
    };
    const std::vector<QStringView> a = slices(first);
    const std::vector<QStringView> b = slices(second);
    // Nearly every character is one code unit; comparing those inline keeps the out-of-line
    // string comparison for the rest.
    auto same = [](QStringView x, QStringView y) {
        return x.size() == y.size() && (x.size() == 1 ? x.front() == y.front() : x == y);
    };
    // Two rows are enough: previous[j] is the distance from the characters of the first text
    // handled so far to the first j of the second. It starts as j, the cost of inserting them all.
    std::vector<qsizetype> previous(b.size() + 1);
    std::vector<qsizetype> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<qsizetype>(j);
    for (qsizetype i = 1; i <= first.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= second.size(); ++j) {
            const qsizetype substitution =
                same(a[static_cast<size_t>(i - 1)], b[static_cast<size_t>(j - 1)]) ? 0 : 1;
            const auto column = static_cast<size_t>(j);
            // The three candidates are an insertion, a deletion, and a substitution that costs
            // nothing when the characters match.
            current[column] = std::min(
                {current[column - 1] + 1, previous[column] + 1, previous[column - 1] + substitution});
        }
        std::swap(previous, current);
    }
    // The swap has left the finished row in `previous`, so its last cell is the distance between
    // the whole texts.
    return previous.back();
}

double PhoneticEncoder::similarityOfKeys(const TextUnits& first, const TextUnits& second)
{
    // Tested before equality, so two empty keys score 0 and texts without letters never count as
    // alike.
    if (first.isEmpty() || second.isEmpty())
        return 0.0;
    if (first == second)
        return 1.0;
    const bool secondIsShorter = second.size() < first.size();
    const TextUnits& shorter = secondIsShorter ? second : first;
    const TextUnits& longer = secondIsShorter ? first : second;
    // A key contained in a longer one gets a flat 0.5, below the threshold. By distance alone, 10
    // characters inside 12 would score about 0.83 and pass.
    if (longer.size() - shorter.size() >= 2 && longer.containsRun(shorter))
        return 0.5;
    const auto distance = static_cast<double>(levenshtein(first, second));
    // The distance cannot exceed the longer length, so the score stays between 0 and 1. One edit
    // in five characters gives 0.8 and passes the threshold; one in four gives 0.75 and does not.
    return 1.0 - distance / static_cast<double>(std::max(first.size(), second.size()));
}

double PhoneticEncoder::similarity(const QString& first, const QString& second)
{
    return similarityOfKeys(TextUnits(encode(first)), TextUnits(encode(second)));
}

bool PhoneticEncoder::isLikelyMisrecognition(const QString& heard, const QString& correct)
{
    return similarity(heard, correct) >= misrecognitionThreshold;
}
