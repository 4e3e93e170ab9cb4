#pragma once

#include "Murlowe/base/TextUnits.h"

#include <QString>

// A Russian-oriented phonetic key for words written in Latin or Cyrillic letters, and how alike
// two texts sound. Pure functions over constant tables: any thread may call them.
class PhoneticEncoder {
public:
    PhoneticEncoder() = delete;

    static constexpr double misrecognitionThreshold = 0.78;

    static QString encode(const QString& text);
    static double similarity(const QString& first, const QString& second);
    static bool isLikelyMisrecognition(const QString& heard, const QString& correct);

    // The same score on keys already made by encode(), for callers that compare one key often.
    static double similarityOfKeys(const TextUnits& first, const TextUnits& second);

private:
    static QString transliterateLatinToCyrillic(const QString& text);
    static qsizetype levenshtein(const TextUnits& first, const TextUnits& second);
};
