#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <type_traits>

// The text of a dotted key in the current interface language; a key no table holds comes back
// unchanged. Callable from any thread.
QString L(const QString& key);

// The locale numbers and dates are formatted with: the system's for "system", else ru_RU or en_US.
QLocale currentLocale();

namespace Localization {

// printf-style formatting as the tables use it: %@ and %s take text, %d %i %u %ld %lld integers,
// %f %.1f %e %g numbers with the locale's decimal separator (never grouped), %% a percent sign,
// and %1$@ style positions. A placeholder without an argument is left as written.
QString format(const QString& format, const QLocale& locale, const QVariantList& arguments);

template <typename T> QVariant argument(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return QVariant(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return QVariant(qlonglong(value));
    else if constexpr (std::is_integral_v<T>)
        return QVariant(qulonglong(value));
    else if constexpr (std::is_floating_point_v<T>)
        return QVariant(double(value));
    else if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else
        return QVariant(QString(value));
}

} // namespace Localization

// The key's text used as a printf-style format, filled in order with `arguments` by the locale of
// the interface language (a decimal comma in Russian).
template <typename... Args> QString L(const QString& key, const Args&... arguments)
{
    return Localization::format(L(key), currentLocale(), QVariantList{Localization::argument(arguments)...});
}
