/*
 * Serialises a QJsonValue to bytes by walking it recursively and appending to one buffer. Strings,
 * numbers and line breaks have their own helpers, and depth travels down the calls as the
 * indentation level. Object members are sorted with keyLess before writing, so the output does not
 * depend on the order Qt holds them in.
 */
#include "Murlowe/base/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace JsonWriter {
namespace {

void writeString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        // Plain char may be signed, which would make UTF-8 bytes from 0x80 up negative and send
        // them into the control-character branch below.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += byte;
            }
        }
    }
    out += '"';
}

void writeNumber(QByteArray& out, double number)
{
    if (!std::isfinite(number)) {
        out += "null"; // JSON has no spelling for these; nothing of ours stores them
        return;
    }
    // Whole numbers below 2^53 are written without fraction or exponent, so 3.0 becomes 3; the
    // bound also keeps the cast within qint64.
    if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
        out += QByteArray::number(static_cast<qint64>(number));
        return;
    }
    out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

void newline(QByteArray& out, Layout layout, int depth)
{
    if (layout == Layout::Compact)
        return;
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

void writeValue(QByteArray& out, const QJsonValue& value, Layout layout, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        // type() says Double for integers as well, yet QJsonValue keeps them as 64-bit values.
        // Writing those directly preserves 9007199254740993, which a double would turn into
        // 9007199254740992.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            out += QByteArray::number(value.toInteger());
        else
            writeNumber(out, value.toDouble());
        break;
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            newline(out, layout, depth + 1);
            writeValue(out, array.at(i), layout, depth + 1);
        }
        // Back at the parent's depth, so the bracket lines up with the line that opened it.
        newline(out, layout, depth);
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            break;
        }
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end(), keyLess);
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out += ',';
            newline(out, layout, depth + 1);
            writeString(out, keys.at(i));
            out += layout == Layout::Pretty ? " : " : ":";
            writeValue(out, object.value(keys.at(i)), layout, depth + 1);
        }
        newline(out, layout, depth);
        out += '}';
        break;
    }
    }
}

} // namespace

bool keyLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs that meet are compared as whole numbers, so item2 goes before item10: one
        // digit against two.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare digit runs by value: strip leading zeros, then length, then digits.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // One digit is kept, so 0 and 00 have equal value.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int order = da.compare(db); order != 0)
                return order < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one key has run out here; after an equal beginning the one with less left goes
    // first, as ab before abc.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Keys equal so far, such as a01 and a1 or A and a, still need a fixed order: the plain
    // comparison puts a01 and A first.
    return a < b;
}

QByteArray write(const QJsonValue& value, Layout layout)
{
    QByteArray out;
    writeValue(out, value, layout, 0);
    return out;
}

} // namespace JsonWriter
