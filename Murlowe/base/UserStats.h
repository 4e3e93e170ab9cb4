#pragma once

#include <QString>

// The home screen's figures; also home of the plural rule for counted texts.
struct UserStats {
    int todayMinutes = 0;
    int weekWords = 0;
    int totalDictations = 0;

    // The text of baseKey + "." + one/few/many by the rule of the table in use: Russian's three
    // forms, or English's one and many (an English "21 term" would be wrong). Every table holds
    // all three forms of a counted key.
    static QString plural(int count, const QString& baseKey);
    // The key itself, for a counted format: "history.chars.few".
    static QString pluralKey(int count, const QString& baseKey);
    static QString pluralForm(int count);
    static QString pluralForm(int count, const QString& tableCode);

    bool operator==(const UserStats& other) const = default;
};
