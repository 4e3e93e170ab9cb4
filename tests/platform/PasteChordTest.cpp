/*
 * Checks the choice of paste chord by window class, and which chord pastes the primary selection.
 * A table of instance and class names goes through PasteChords::forWindowClass row by row, and a
 * mismatch names its row. The terminals expect Control+Shift+V or Shift+Insert, since Control+V
 * reaches the program inside them as a control character.
 */
#include "Murlowe/platform/PasteChord.h"

#include "tests/platform/PasteChordPrinter.h"

#include <gtest/gtest.h>

namespace {

struct Window {
    const char* instanceName;
    const char* className;
    PasteChord chord;
};

TEST(PasteChord, TheWindowClassPicksTheChord)
{
    // The last rows pin the fallback: empty names and the class "Terminal-ish" both give
    // Control+V, so a match on part of a name such as "terminal" would fail here.
    const Window windows[] = {
        {"gnome-terminal-server", "Gnome-terminal", PasteChord::controlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteChord::controlShiftV},
        {"lxterminal", "Lxterminal", PasteChord::controlShiftV},
        {"tilix", "Tilix", PasteChord::controlShiftV},
        {"terminator", "Terminator", PasteChord::controlShiftV},
        {"mate-terminal", "Mate-terminal", PasteChord::controlShiftV},
        {"kgx", "org.gnome.Console", PasteChord::controlShiftV},
        {"konsole", "konsole", PasteChord::controlShiftV},
        {"yakuake", "org.kde.yakuake", PasteChord::controlShiftV},
        {"kitty", "kitty", PasteChord::controlShiftV},
        {"Alacritty", "Alacritty", PasteChord::controlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteChord::controlShiftV},
        {"st-256color", "St", PasteChord::controlShiftV},
        {"xterm", "XTerm", PasteChord::shiftInsert},
        {"xterm", "UXTerm", PasteChord::shiftInsert},
        {"urxvt", "URxvt", PasteChord::shiftInsert},
        {"rxvt", "Rxvt", PasteChord::shiftInsert},
        {"firefox", "firefox", PasteChord::controlV},
        {"code", "Code", PasteChord::controlV},
        {"murlowe", "Murlowe", PasteChord::controlV},
        {"", "", PasteChord::controlV},
        {"terminal", "Terminal-ish", PasteChord::controlV},
    };
    for (const Window& window : windows)
        EXPECT_EQ(PasteChords::forWindowClass(QString::fromUtf8(window.instanceName),
                                              QString::fromUtf8(window.className)),
                  window.chord)
            << window.instanceName << " / " << window.className;
}

// X11 keeps the primary selection apart from the clipboard, so the answer decides which of the two
// must hold the text before the chord is sent.
TEST(PasteChord, OnlyShiftInsertPastesPrimary)
{
    EXPECT_TRUE(PasteChords::pastesPrimary(PasteChord::shiftInsert));
    EXPECT_FALSE(PasteChords::pastesPrimary(PasteChord::controlShiftV));
    EXPECT_FALSE(PasteChords::pastesPrimary(PasteChord::controlV));
}

} // namespace
