/*
 * Checks how a hotkey turns into its text forms and back: the token form such as "<alt>+<cmd>",
 * JSON, the names shown to the user and the trigger string for the desktop portals. Two
 * parameterized suites run tables of literals, one for reading and writing back tokens, one for
 * triggers. The plain tests cover defaults, display, JSON and the conversion from Qt modifiers.
 * Many expected values are built directly from modifiers, label and token, so a reading error is
 * not hidden by an equal writing error.
 */
#include "Murlowe/dictation/Hotkey.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* text;
    // std::nullopt means the text is refused, which differs from an accepted Hotkey that has no
    // modifiers and no key.
    std::optional<Hotkey> read;
    const char* writtenBack; // the token form of what was read
};

// Returns an optional so that it fits the label and token fields directly: {} is an absent key,
// while text("") is a key that is present with an empty label.
std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

const HotkeyModifiers kNone;
const HotkeyModifiers kOptionCommand = kOptionModifier.united(kCommandModifier);

class TokenFormReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(TokenFormReadTest, ReadsAndWritesBack)
{
    const std::optional<Hotkey> read = Hotkey::fromPynput(QString::fromUtf8(GetParam().text));
    // Stops here on a mismatch, so that the write-back check does not run on a wrong hotkey.
    ASSERT_EQ(read, GetParam().read) << GetParam().text;
    if (read) {
        EXPECT_EQ(read->pynputString(), QString::fromUtf8(GetParam().writtenBack));
    }
}

// Names in brackets are read in either case. A repeated modifier counts once, and of several keys
// the last wins: "<cmd>+a+b" keeps b. Without brackets a modifier name is an ordinary key, so
// "ctrl+shift" reads as the key "shift". Empty parts between plus signs are skipped, yet a text of
// plus signs alone still reads as an empty hotkey.
INSTANTIATE_TEST_SUITE_P(
    Texts, TokenFormReadTest,
    testing::Values(
        ReadCase{"", std::nullopt, ""}, ReadCase{"   ", std::nullopt, ""},
        ReadCase{"+", Hotkey{kNone, {}, {}}, ""}, ReadCase{"++", Hotkey{kNone, {}, {}}, ""},
        ReadCase{"<CMD> + <Alt>", Hotkey{kOptionCommand, {}, {}}, "<alt>+<cmd>"},
        ReadCase{"<ctrl>+<ctrl>+<shift>", Hotkey{kControlModifier.united(kShiftModifier), {}, {}},
                 "<ctrl>+<shift>"},
        ReadCase{"<cmd>+a+b", Hotkey{kCommandModifier, text("B"), text("b")}, "<cmd>+b"},
        ReadCase{"<cmd>+A", Hotkey{kCommandModifier, text("A"), text("a")}, "<cmd>+a"},
        ReadCase{"ctrl+shift", Hotkey{kNone, text("Shift"), text("shift")}, "shift"},
        ReadCase{"<cmd>+<f12>", Hotkey{kCommandModifier, text("F12"), text("<f12>")}, "<cmd>+<f12>"},
        ReadCase{"<alt>+<space>", Hotkey{kOptionModifier, text("Space"), text("<space>")}, "<alt>+<space>"},
        ReadCase{"<>", Hotkey{kNone, text(""), text("<>")}, "<>"},
        ReadCase{"<cmd>++", Hotkey{kCommandModifier, {}, {}}, "<cmd>"},
        ReadCase{"<cmd>+ж", Hotkey{kCommandModifier, text("Ж"), text("ж")}, "<cmd>+ж"}));

TEST(Hotkey, DefaultsAndDisplay)
{
    EXPECT_EQ(Hotkey::defaultPTT().pynputString(), QStringLiteral("<alt>+<cmd>"));
    EXPECT_EQ(Hotkey::defaultToggle().pynputString(), QStringLiteral("<ctrl>+<shift>"));

    // The keys as Linux desktops name them, in the token order, whatever order they were added in.
    HotkeyModifiers all = kCommandModifier;
    all.insert(kShiftModifier);
    all.insert(kControlModifier);
    all.insert(kOptionModifier);
    const struct {
        Hotkey hotkey;
        QStringList keys;
        const char* shown;
    } cases[] = {
        {Hotkey::defaultPTT(), {"Alt", "Super"}, "Alt+Super"},
        {Hotkey::defaultToggle(), {"Ctrl", "Shift"}, "Ctrl+Shift"},
        {Hotkey{all, {}, {}}, {"Ctrl", "Alt", "Shift", "Super"}, "Ctrl+Alt+Shift+Super"},
        {Hotkey{kControlModifier.united(kCommandModifier), text("F5"), text("<f5>")},
         {"Ctrl", "Super", "F5"},
         "Ctrl+Super+F5"},
        {*Hotkey::fromPynput(QStringLiteral("<ctrl>+<alt>+d")), {"Ctrl", "Alt", "D"}, "Ctrl+Alt+D"},
        {*Hotkey::fromPynput(QStringLiteral("<cmd>+<space>")), {"Super", "Space"}, "Super+Space"},
        // Present but empty: no key to show.
        {*Hotkey::fromPynput(QStringLiteral("<>")), {}, ""},
    };
    for (const auto& [hotkey, keys, shown] : cases) {
        EXPECT_EQ(hotkey.keyNames(), keys) << shown;
        EXPECT_EQ(hotkey.display(), QString::fromUtf8(shown));
    }

    // The key token "<>" makes the hotkey non-empty although its label shows nothing.
    EXPECT_FALSE(Hotkey::fromPynput(QStringLiteral("<>"))->isEmpty());
    EXPECT_TRUE(Hotkey::fromPynput(QStringLiteral("+"))->isEmpty());
    EXPECT_EQ(Hotkey{}.pynputString(), QString());
}

TEST(Hotkey, ALabelThatDiffersFromTheTokenDoesNotSurviveTheTokenForm)
{
    // The token form carries only "<ctrl>+<enter>", and reading derives the label from the token,
    // so "Return" comes back as "Enter".
    const Hotkey recorded{kControlModifier, text("Return"), text("<enter>")};
    const Hotkey readBack = *Hotkey::fromPynput(recorded.pynputString());
    EXPECT_EQ(readBack.keyLabel, text("Enter"));
    EXPECT_NE(readBack, recorded);
}

TEST(Hotkey, JsonKeepsTheRawModifiersAndOptionalKey)
{
    const Hotkey hotkey{kOptionCommand, text("F5"), text("<f5>")};
    // The modifier set is stored as its raw integer, so a changed bit value would change the
    // meaning of saved hotkeys.
    EXPECT_EQ(hotkey.toJson().value(QStringLiteral("modifiers")).toInteger(), 10);
    EXPECT_EQ(Hotkey::fromJson(hotkey.toJson()), hotkey);
    EXPECT_FALSE(Hotkey::defaultPTT().toJson().contains(QStringLiteral("keyLabel")));
    // Raw bits are not masked on reading: 1024 + 1 comes back as 1025.
    EXPECT_EQ(Hotkey::fromJson({{QStringLiteral("modifiers"), 1024 + 1}})->modifiers.rawValue(), 1025);
    // The modifiers field is required, even when a key is given.
    EXPECT_EQ(Hotkey::fromJson({{QStringLiteral("keyToken"), QStringLiteral("a")}}), std::nullopt);
}

struct TriggerCase {
    const char* tokenForm;
    const char* trigger;
};

class ShortcutTriggerTest : public testing::TestWithParam<TriggerCase> {};

// What the desktop is asked to bind: Option is Alt, Command is the logo key, and the key by its
// keysym name.
TEST_P(ShortcutTriggerTest, NamesTheKeysAsTheDesktopPortalsDo)
{
    // The optional is dereferenced unchecked, so each token form in the table must be readable.
    EXPECT_EQ(Hotkey::fromPynput(QString::fromUtf8(GetParam().tokenForm))->shortcutTrigger(),
              QString::fromUtf8(GetParam().trigger));
}

// The order of the trigger is fixed whatever the order of the tokens. A letter outside ASCII is
// named by its code point in hexadecimal: ж is U0436. An empty hotkey gives an empty trigger.
INSTANTIATE_TEST_SUITE_P(
    Hotkeys, ShortcutTriggerTest,
    testing::Values(TriggerCase{"<alt>+<cmd>", "ALT+LOGO"}, TriggerCase{"<ctrl>+<shift>", "CTRL+SHIFT"},
                    TriggerCase{"<cmd>+<alt>+<shift>+<ctrl>", "CTRL+ALT+SHIFT+LOGO"},
                    TriggerCase{"<ctrl>+<cmd>+<f5>", "CTRL+LOGO+F5"}, TriggerCase{"<alt>+<f12>", "ALT+F12"},
                    TriggerCase{"<cmd>+<space>", "LOGO+space"}, TriggerCase{"<ctrl>+<enter>", "CTRL+Return"},
                    TriggerCase{"<alt>+<backspace>", "ALT+BackSpace"}, TriggerCase{"<shift>+a", "SHIFT+a"},
                    TriggerCase{"<ctrl>+7", "CTRL+7"}, TriggerCase{"<ctrl>+,", "CTRL+comma"},
                    TriggerCase{"<alt>+ж", "ALT+U0436"}, TriggerCase{"<cmd>+<left>", "LOGO+Left"},
                    TriggerCase{"+", ""}));

TEST(HotkeyModifiers, FromQtIgnoresKeypadAndKeepsSuperAsCommand)
{
    // Qt's Meta is the Super key here and maps to Command; the keypad flag says where a key sits,
    // so it must not change the result.
    EXPECT_EQ(HotkeyModifiers::fromQt(Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier),
              kOptionCommand);
    EXPECT_EQ(HotkeyModifiers::fromQt(Qt::GroupSwitchModifier), kNone);
}

} // namespace
