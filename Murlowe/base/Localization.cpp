/*
 * Looks up interface texts and fills their printf-style placeholders. L hands the key to the
 * shared LocalizationCenter. format scans a text once, parses a placeholder into a Spec and passes
 * it with its argument to render, which sends numbers to snprintf and lays out text itself.
 * Nothing here keeps state between calls.
 */
#include "Murlowe/base/Localization.h"

#include "Murlowe/base/LocalizationCenter.h"

#include <cstdio>

QString L(const QString& key)
{
    return LocalizationCenter::shared().text(key);
}

// Under System the texts come from the ru or en table while numbers follow the system's locale, so
// the two may belong to different languages.
QLocale currentLocale()
{
    switch (LocalizationCenter::shared().currentLanguage()) {
    case AppLanguage::Ru:
        return QLocale(QStringLiteral("ru_RU"));
    case AppLanguage::En:
        return QLocale(QStringLiteral("en_US"));
    case AppLanguage::System:
        break;
    }
    return QLocale::system();
}

namespace Localization {
namespace {

struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool spaceSign = false;
    int width = 0;
    // -1 means none was written, which is not the same as 0: %f prints six decimals, %.0f none.
    int precision = -1;
    QChar conversion;
};

// Numbers go through the C library so rounding is exactly printf's; only the decimal point is
// the locale's.
QString renderNumber(const Spec& spec, const QVariant& value, const QLocale& locale)
{
    // The C format is rebuilt from the parsed fields, since the position and the text's own length
    // modifiers must not reach snprintf: %2$05.1f becomes %05.1f, and 3.14159 comes out as 003.1.
    QByteArray cFormat("%");
    if (spec.leftAlign)
        cFormat += '-';
    if (spec.zeroPad)
        cFormat += '0';
    if (spec.plusSign)
        cFormat += '+';
    if (spec.spaceSign)
        cFormat += ' ';
    if (spec.width > 0)
        cFormat += QByteArray::number(spec.width);
    if (spec.precision >= 0)
        cFormat += '.' + QByteArray::number(spec.precision);
    const char conversion = spec.conversion.toLatin1();
    char buffer[512] = {};
    switch (conversion) {
    case 'd':
    case 'i':
        // The argument is passed as long long, so the length must be ll whatever the text wrote.
        cFormat += "lld";
        std::snprintf(buffer, sizeof buffer, cFormat.constData(), static_cast<long long>(value.toLongLong()));
        return QString::fromLatin1(buffer);
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        cFormat += "ll";
        cFormat += conversion;
        std::snprintf(buffer, sizeof buffer, cFormat.constData(),
                      static_cast<unsigned long long>(value.toULongLong()));
        return QString::fromLatin1(buffer);
    default:
        cFormat += conversion;
        std::snprintf(buffer, sizeof buffer, cFormat.constData(), value.toDouble());
        return QString::fromLatin1(buffer).replace(QLatin1Char('.'), locale.decimalPoint());
    }
}

QString render(const Spec& spec, const QVariant& value, const QLocale& locale)
{
    const char16_t c = spec.conversion.unicode();
    if (QStringView(u"diuxXofFeEgG").contains(QChar(c)))
        return renderNumber(spec, value, locale);
    QString text = c == u'c' ? QString(QChar(char16_t(value.toUInt()))) : value.toString();
    if (c != u'c' && spec.precision >= 0)
        text.truncate(spec.precision);
    const int missing = spec.width - int(text.size());
    if (missing <= 0)
        return text;
    const QString padding(missing, QLatin1Char(' '));
    return spec.leftAlign ? text + padding : padding + text;
}

bool isConversion(QChar c)
{
    return QStringLiteral("@sSdiuxXofFeEgGc").contains(c);
}

} // namespace

// An argument's text goes straight to the output and is not scanned again, so a % inside it stays
// as it is. When a branch ends, i stands on the last character consumed, because the loop adds
// one.
QString format(const QString& format, const QLocale& locale, const QVariantList& arguments)
{
    QString out;
    out.reserve(format.size() + 16);
    int nextArgument = 0;
    const int length = int(format.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        const int start = i;
        int j = i + 1;
        if (j < length && format.at(j) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            i = j;
            continue;
        }
        // Optional position "N$".
        int position = -1;
        // Digits are a position only if $ follows; otherwise j stays put and they are read again
        // as flags and width, as in %05d.
        int k = j;
        while (k < length && format.at(k).isDigit())
            ++k;
        if (k > j && k < length && format.at(k) == QLatin1Char('$')) {
            position = format.mid(j, k - j).toInt() - 1;
            j = k + 1;
        }
        Spec spec;
        for (; j < length; ++j) {
            const QChar f = format.at(j);
            if (f == QLatin1Char('-'))
                spec.leftAlign = true;
            else if (f == QLatin1Char('0'))
                spec.zeroPad = true;
            else if (f == QLatin1Char('+'))
                spec.plusSign = true;
            else if (f == QLatin1Char(' '))
                spec.spaceSign = true;
            else if (f == QLatin1Char('\'') || f == QLatin1Char('#'))
                continue;
            else
                break;
        }
        while (j < length && format.at(j).isDigit())
            spec.width = spec.width * 10 + format.at(j++).digitValue();
        if (j < length && format.at(j) == QLatin1Char('.')) {
            spec.precision = 0;
            ++j;
            while (j < length && format.at(j).isDigit())
                spec.precision = spec.precision * 10 + format.at(j++).digitValue();
        }
        while (j < length && QStringLiteral("hlqLzjt").contains(format.at(j)))
            ++j;
        if (j >= length || !isConversion(format.at(j))) {
            // Not a placeholder after all: what was scanned is copied as written, and stepping
            // back by one lets the loop look afresh at the character that stopped the scan.
            out.append(format.mid(start, j - start));
            i = j - 1;
            continue;
        }
        spec.conversion = format.at(j);
        // A numbered placeholder does not advance the running index, so in "%2$@ %@" the second
        // one takes the first argument.
        const int index = position >= 0 ? position : nextArgument++;
        if (index < 0 || index >= arguments.size())
            out.append(format.mid(start, j - start + 1));
        else
            out.append(render(spec, arguments.at(index), locale));
        i = j;
    }
    return out;
}

} // namespace Localization
