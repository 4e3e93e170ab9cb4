#include "Murlowe/dictation/Hotkey.h"

#include "Murlowe/base/TextUnits.h"

#include <array>

namespace {

struct Member {
    HotkeyModifiers modifier;
    const char* keyName;
    const char* token;
};

constexpr std::array<Member, 4> kMembers{{
    {kControlModifier, "Ctrl", "<ctrl>"},
    {kOptionModifier, "Alt", "<alt>"},
    {kShiftModifier, "Shift", "<shift>"},
    {kCommandModifier, "Super", "<cmd>"},
}};

bool isSingleGrapheme(const QString& text)
{
    return TextUnits::count(text) == 1;
}

// Upper-cases the first letter of each word and lower-cases the rest: "f5" → "F5".
QString capitalized(const QString& text)
{
    QString result;
    bool wordStart = true;
    for (const QChar character : text) {
        result += wordStart ? character.toUpper() : character.toLower();
        wordStart = !character.isLetterOrNumber();
    }
    return result;
}

QString labelForToken(QString token)
{
    token.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    return isSingleGrapheme(token) ? token.toUpper() : capitalized(token);
}

} // namespace

HotkeyModifiers HotkeyModifiers::fromQt(Qt::KeyboardModifiers modifiers)
{
    HotkeyModifiers result;
    if (modifiers & Qt::ControlModifier)
        result.insert(kControlModifier);
    if (modifiers & Qt::AltModifier)
        result.insert(kOptionModifier);
    if (modifiers & Qt::ShiftModifier)
        result.insert(kShiftModifier);
    if (modifiers & Qt::MetaModifier)
        result.insert(kCommandModifier);
    return result;
}

QStringList HotkeyModifiers::keyNames() const
{
    QStringList result;
    for (const Member& member : kMembers)
        if (contains(member.modifier))
            result << QLatin1String(member.keyName);
    return result;
}

QStringList HotkeyModifiers::pynputTokens() const
{
    QStringList result;
    for (const Member& member : kMembers)
        if (contains(member.modifier))
            result << QLatin1String(member.token);
    return result;
}

Hotkey Hotkey::defaultPTT()
{
    return {kOptionModifier.united(kCommandModifier), std::nullopt, std::nullopt};
}

Hotkey Hotkey::defaultToggle()
{
    return {kControlModifier.united(kShiftModifier), std::nullopt, std::nullopt};
}

QStringList Hotkey::keyNames() const
{
    QStringList result = modifiers.keyNames();
    if (keyLabel && !keyLabel->isEmpty())
        result << *keyLabel;
    return result;
}

QString Hotkey::display() const
{
    return keyNames().join(QLatin1Char('+'));
}

bool Hotkey::isEmpty() const
{
    return modifiers.isEmpty() && !keyLabel;
}

QString Hotkey::pynputString() const
{
    QStringList tokens = modifiers.pynputTokens();
    if (keyToken)
        tokens << *keyToken;
    return tokens.join(QLatin1Char('+'));
}

std::optional<Hotkey> Hotkey::fromPynput(const QString& text)
{
    const QString compact = text.toLower().remove(QLatin1Char(' '));
    if (compact.isEmpty())
        return std::nullopt;
    Hotkey hotkey;
    for (const QString& piece : compact.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        bool isModifier = false;
        for (const Member& member : kMembers) {
            if (piece == QLatin1String(member.token)) {
                hotkey.modifiers.insert(member.modifier);
                isModifier = true;
            }
        }
        if (!isModifier) {
            hotkey.keyToken = piece;
            hotkey.keyLabel = labelForToken(piece);
        }
    }
    return hotkey;
}

QJsonObject Hotkey::toJson() const
{
    QJsonObject object{{QStringLiteral("modifiers"), qint64(modifiers.rawValue())}};
    if (keyLabel)
        object.insert(QStringLiteral("keyLabel"), *keyLabel);
    if (keyToken)
        object.insert(QStringLiteral("keyToken"), *keyToken);
    return object;
}

std::optional<Hotkey> Hotkey::fromJson(const QJsonObject& object)
{
    const QJsonValue modifiers = object.value(QStringLiteral("modifiers"));
    if (!modifiers.isDouble())
        return std::nullopt;
    Hotkey hotkey{HotkeyModifiers(modifiers.toInteger()), std::nullopt, std::nullopt};
    if (const QJsonValue label = object.value(QStringLiteral("keyLabel")); label.isString())
        hotkey.keyLabel = label.toString();
    if (const QJsonValue token = object.value(QStringLiteral("keyToken")); token.isString())
        hotkey.keyToken = token.toString();
    return hotkey;
}
