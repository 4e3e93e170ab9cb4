#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <optional>

// A set of modifier keys. Option is Alt and Command is Super here; the tokens stay as stored.
class HotkeyModifiers {
public:
    static constexpr std::int64_t kControl = 1;
    static constexpr std::int64_t kOption = 2;
    static constexpr std::int64_t kShift = 4;
    static constexpr std::int64_t kCommand = 8;

    constexpr HotkeyModifiers() = default;
    constexpr explicit HotkeyModifiers(std::int64_t rawValue) : m_rawValue(rawValue) {}
    // Control, Alt, Shift and Meta (Super) only; keypad and mode-switch flags are ignored.
    static HotkeyModifiers fromQt(Qt::KeyboardModifiers modifiers);

    constexpr std::int64_t rawValue() const { return m_rawValue; }
    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool contains(HotkeyModifiers other) const
    {
        return (m_rawValue & other.m_rawValue) == other.m_rawValue;
    }
    constexpr void insert(HotkeyModifiers other) { m_rawValue |= other.m_rawValue; }
    constexpr HotkeyModifiers united(HotkeyModifiers other) const
    {
        return HotkeyModifiers(m_rawValue | other.m_rawValue);
    }
    constexpr bool operator==(const HotkeyModifiers&) const = default;

    // The keys of the members present as Linux desktops name them: "Ctrl", "Alt", "Shift", "Super".
    QStringList keyNames() const;
    // The token-form names of the members present, in the same order.
    QStringList pynputTokens() const;

private:
    std::int64_t m_rawValue = 0;
};

inline constexpr HotkeyModifiers kControlModifier{HotkeyModifiers::kControl};
inline constexpr HotkeyModifiers kOptionModifier{HotkeyModifiers::kOption};
inline constexpr HotkeyModifiers kShiftModifier{HotkeyModifiers::kShift};
inline constexpr HotkeyModifiers kCommandModifier{HotkeyModifiers::kCommand};

// A modifier set with an optional further key, stored in config.json in its token form
// ("<alt>+<cmd>", "<ctrl>+<cmd>+<f5>").
struct Hotkey {
    HotkeyModifiers modifiers;
    std::optional<QString> keyLabel; // as the user sees it: "A", "F5", "Space"
    std::optional<QString> keyToken; // as the token form writes it: "a", "<f5>", "<space>"

    static Hotkey defaultPTT();
    static Hotkey defaultToggle();

    // The keys to show, modifiers first: {"Ctrl", "Alt", "D"}. Every place that shows a hotkey
    // draws these, as key caps or joined by display().
    QStringList keyNames() const;
    // The keys joined as desktop shortcut dialogs join them: "Ctrl+Alt+D"; empty for no keys.
    QString display() const;
    bool isEmpty() const;
    QString pynputString() const;
    // The same hotkey in the shortcut notation of the desktop's portals: the modifiers as XKB names
    // them, then the key's keysym name ("ALT+LOGO", "CTRL+SHIFT+F5", "LOGO+space").
    QString shortcutTrigger() const;
    // Absent when the string holds nothing but spaces.
    static std::optional<Hotkey> fromPynput(const QString& text);

    QJsonObject toJson() const;
    // Absent when "modifiers" is missing or not a number.
    static std::optional<Hotkey> fromJson(const QJsonObject& object);

    bool operator==(const Hotkey&) const = default;
};
