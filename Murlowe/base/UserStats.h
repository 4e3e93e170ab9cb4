#pragma once

#include <QString>

// The home screen's figures; also home of the plural rule for counted texts.
struct UserStats {
    int todayMinutes = 0;
    int weekWords = 0;
    int totalDictations = 0;

    // The text of baseKey + "." + one/few/many by the Russian rule, whatever the interface
    // language; every table holds all three forms of a counted key.
    static QString plural(int count, const QString& baseKey);
    static QString pluralForm(int count);

    bool operator==(const UserStats& other) const = default;
};
