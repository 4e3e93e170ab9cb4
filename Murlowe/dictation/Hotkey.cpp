/*
 * Translates a hotkey between the forms it takes: the stored token string, JSON, the key names
 * shown to the user and the trigger text for the desktop's portals. A table of modifiers drives
 * the token, display and trigger forms, so their spellings and order stay in step. Reading a token
 * string derives the visible label from the key's token, while JSON carries label and token
 * separately. The portal form is built from the token and never from the label.
 */
#include "Murlowe/dictation/Hotkey.h"

#include "Murlowe/base/TextUnits.h"

#include <QRegularExpression>
#include <array>

namespace {

// One modifier with its spellings: keyName is shown to the user, token is stored and parsed,
// xkbName goes into the portal trigger.
struct Member {
    HotkeyModifiers modifier;
    const char* keyName;
    const char* token;
    const char* xkbName;
};

// This order is the order of modifiers in the texts built from the table, however they were typed:
// "<cmd>+<ctrl>" is written back as "<ctrl>+<cmd>".
constexpr std::array<Member, 4> kMembers{{
    {kControlModifier, "Ctrl", "<ctrl>", "CTRL"},
    {kOptionModifier, "Alt", "<alt>", "ALT"},
    {kShiftModifier, "Shift", "<shift>", "SHIFT"},
    {kCommandModifier, "Super", "<cmd>", "LOGO"},
}};

struct KeysymName {
    const char* token;
    const char* keysym;
};

// The keys the recorder names by a token of their own, and the printable ASCII characters whose
// keysym is a word.
constexpr std::array<KeysymName, 41> kKeysymNames{{
    {"<space>", "space"},
    {"<enter>", "Return"},
    {"<tab>", "Tab"},
    {"<backspace>", "BackSpace"},
    {"<left>", "Left"},
    {"<right>", "Right"},
    {"<up>", "Up"},
    {"<down>", "Down"},
    {"`", "grave"},
    {"-", "minus"},
    {"=", "equal"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"!", "exclam"},
    {"@", "at"},
    {"#", "numbersign"},
    {"$", "dollar"},
    {"%", "percent"},
    {"^", "asciicircum"},
    {"&", "ampersand"},
    {"*", "asterisk"},
    {"(", "parenleft"},
    {")", "parenright"},
    {"_", "underscore"},
    {"{", "braceleft"},
    {"}", "braceright"},
    {"|", "bar"},
    {":", "colon"},
    {"\"", "quotedbl"},
    {"<", "less"},
    {">", "greater"},
    {"?", "question"},
    {"~", "asciitilde"},
    {"<esc>", "Escape"},
    {"<delete>", "Delete"},
}};

// A key token's keysym name: letters and digits stand for themselves, function keys are "F5", other
// characters outside ASCII are named by their code point ("U0436"), as XKB reads them.
QString keysymName(const QString& token)
{
    // The table has to come first: "-" is a single ASCII character too and would otherwise be
    // returned as it stands instead of as "minus".
    for (const KeysymName& name : kKeysymNames)
        if (token == QLatin1String(name.token))
            return QLatin1String(name.keysym);
    // Matches F1 to F99 without leading zeros; "<f0>" falls through to the last case and loses
    // only its brackets.
    static const QRegularExpression functionKey(QStringLiteral("^<f([1-9][0-9]?)>$"));
    if (const QRegularExpressionMatch match = functionKey.match(token); match.hasMatch())
        return QLatin1Char('F') + match.captured(1);
    // Counted in code points, so a character that takes two UTF-16 units is still one key.
    const QList<uint> points = token.toUcs4();
    if (points.size() == 1 && points.first() < 0x80)
        return token;
    // The code point is padded to at least four hex digits: "é" is E9 and becomes "U00E9".
    if (points.size() == 1)
        return QStringLiteral("U%1").arg(points.first(), 4, 16, QLatin1Char('0')).toUpper();
    // A name the token form was given by hand: the desktop decides what it makes of it.
    return QString(token).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
}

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
        // Anything but a letter or digit starts a new word, so "page_up" becomes "Page_Up".
        wordStart = !character.isLetterOrNumber();
    }
    return result;
}

QString labelForToken(QString token)
{
    token.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    // A single character is upper-cased as a whole ("a" gives "A"); a longer name is capitalized
    // ("<space>" gives "Space").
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
    // Alt+Super with no further key: holding the two modifiers is the whole hotkey.
    return {kOptionModifier.united(kCommandModifier), std::nullopt, std::nullopt};
}

Hotkey Hotkey::defaultToggle()
{
    // Ctrl+Shift has no modifier in common with the push-to-talk default, so one set of held keys
    // cannot match both.
    return {kControlModifier.united(kShiftModifier), std::nullopt, std::nullopt};
}

QStringList Hotkey::keyNames() const
{
    QStringList result = modifiers.keyNames();
    // An empty label is left out, or display() would end in a bare "+".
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

QString Hotkey::shortcutTrigger() const
{
    QStringList parts;
    for (const Member& member : kMembers)
        if (modifiers.contains(member.modifier))
            parts << QLatin1String(member.xkbName);
    // fromJson accepts an empty token, which would otherwise leave a "+" at the end of the
    // trigger.
    if (keyToken && !keyToken->isEmpty())
        parts << keysymName(*keyToken);
    return parts.join(QLatin1Char('+'));
}

std::optional<Hotkey> Hotkey::fromPynput(const QString& text)
{
    // Case and spaces do not matter: "<Ctrl> + A" is read as "<ctrl>+a".
    const QString compact = text.toLower().remove(QLatin1Char(' '));
    if (compact.isEmpty())
        return std::nullopt;
    Hotkey hotkey;
    // Empty pieces are skipped, so a doubled or trailing "+" changes nothing.
    for (const QString& piece : compact.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        bool isModifier = false;
        for (const Member& member : kMembers) {
            if (piece == QLatin1String(member.token)) {
                hotkey.modifiers.insert(member.modifier);
                isModifier = true;
            }
        }
        // Whatever is not a modifier token is taken as the key, without a check that such a key
        // exists. A hotkey holds one key, so the last one wins: "a+b" keeps "b".
        if (!isModifier) {
            hotkey.keyToken = piece;
            hotkey.keyLabel = labelForToken(piece);
        }
    }
    return hotkey;
}

QJsonObject Hotkey::toJson() const
{
    // The modifiers are stored as their bit sum, for example 10 for Alt (2) with Super (8). An
    // absent label or token is left out rather than written as null.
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
    // toInteger() gives 0 for a number with a fraction, so 2.5 is read as no modifiers.
    Hotkey hotkey{HotkeyModifiers(modifiers.toInteger()), std::nullopt, std::nullopt};
    // A label or token of the wrong type counts as absent and does not reject the hotkey.
    if (const QJsonValue label = object.value(QStringLiteral("keyLabel")); label.isString())
        hotkey.keyLabel = label.toString();
    if (const QJsonValue token = object.value(QStringLiteral("keyToken")); token.isString())
        hotkey.keyToken = token.toString();
    return hotkey;
}
