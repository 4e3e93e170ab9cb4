/*
 * Picks the plural ending of a counted text's key from the count and the table in use, then looks
 * that key up.
 */
#include "Murlowe/base/UserStats.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"

QString UserStats::pluralForm(int count)
{
    // C++ remainders keep the sign of the count, so negative counts always fall to "many".
    const int r100 = count % 100;
    const int r10 = count % 10;
    // The teens go first: 112 leaves 12 and is "many", though its last digit alone would give
    // "few".
    if (r100 >= 11 && r100 <= 14)
        return QStringLiteral("many");
    if (r10 == 1)
        return QStringLiteral("one");
    // 22 is "few", while 5 and 20 fall through to "many".
    if (r10 >= 2 && r10 <= 4)
        return QStringLiteral("few");
    return QStringLiteral("many");
}

QString UserStats::pluralForm(int count, const QString& tableCode)
{
    if (tableCode == QStringLiteral("ru"))
        return pluralForm(count);
    // Tables other than "ru" never yield "few"; -1 counts as "one" here.
    return count == 1 || count == -1 ? QStringLiteral("one") : QStringLiteral("many");
}

QString UserStats::plural(int count, const QString& baseKey)
{
    return L(pluralKey(count, baseKey));
}

QString UserStats::pluralKey(int count, const QString& baseKey)
{
    return baseKey + QLatin1Char('.') + pluralForm(count, LocalizationCenter::shared().tableCode());
}
