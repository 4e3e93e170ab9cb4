/*
 * Chooses the key combination that pastes into a window, from the window's two class names. A
 * lookup in a fixed table of terminal names yields the chord, with Control+V as the fallback. The
 * other two functions turn that chord into what a sender needs: which selection has to hold the
 * text, and which keys to press.
 */
#include "Murlowe/platform/PasteChord.h"

#include <QHash>
#include <linux/input-event-codes.h>

namespace PasteChords {
namespace {

// Built on the first call and shared, unchanged, by later ones. Keys must be entered in lower
// case, because the lookup lowers the window's names before searching.
const QHash<QString, PasteChord>& table()
{
    static const QHash<QString, PasteChord> chords = [] {
        QHash<QString, PasteChord> byName;
        // Terminals built on VTE, and the others that paste the clipboard on Control+Shift+V.
        for (const char* name : {"gnome-terminal",
                                 "gnome-terminal-server",
                                 "org.gnome.terminal",
                                 "kgx",
                                 "org.gnome.console",
                                 "ptyxis",
                                 "org.gnome.ptyxis",
                                 "xfce4-terminal",
                                 "lxterminal",
                                 "tilix",
                                 "com.gexperts.tilix",
                                 "terminator",
                                 "mate-terminal",
                                 "sakura",
                                 "guake",
                                 "tilda",
                                 "roxterm",
                                 "io.elementary.terminal",
                                 "deepin-terminal",
                                 "blackbox",
                                 "com.raggesilver.blackbox",
                                 "konsole",
                                 "org.kde.konsole",
                                 "yakuake",
                                 "org.kde.yakuake",
                                 "qterminal",
                                 "kitty",
                                 "alacritty",
                                 "wezterm",
                                 "org.wezfurlong.wezterm",
                                 "st",
                                 "st-256color",
                                 "terminology",
                                 "cool-retro-term",
                                 "contour",
                                 "foot",
                                 "footclient"})
            byName.insert(QString::fromLatin1(name), PasteChord::controlShiftV);
        // xterm and the rxvt family paste PRIMARY on Shift+Insert.
        for (const char* name :
             {"xterm", "uxterm", "rxvt", "urxvt", "rxvt-unicode", "mrxvt", "aterm", "eterm"})
            byName.insert(QString::fromLatin1(name), PasteChord::shiftInsert);
        return byName;
    }();
    return chords;
}

} // namespace

PasteChord forWindowClass(const QString& instanceName, const QString& className)
{
    // The class name is tried first, so it wins when both names are known. "XTerm" is lowered to
    // "xterm" and gives Shift+Insert at once; an unknown class with the instance "kitty" falls
    // through to the second name and gives Control+Shift+V. An empty name matches no entry.
    for (const QString& name : {className, instanceName}) {
        const auto found = table().constFind(name.toLower());
        if (found != table().cend())
            return found.value();
    }
    return PasteChord::controlV;
}

bool pastesPrimary(PasteChord chord)
{
    // Must agree with the table: text placed in the clipboard alone would not be what a
    // Shift+Insert terminal pastes.
    return chord == PasteChord::shiftInsert;
}

// Modifiers come before the final key, so they are already held when it goes down. For
// Control+Shift+V that is Control, Shift, V, released as V, Shift, Control.
std::vector<int> evdevKeys(PasteChord chord)
{
    switch (chord) {
    case PasteChord::controlV:
        return {KEY_LEFTCTRL, KEY_V};
    case PasteChord::controlShiftV:
        return {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_V};
    case PasteChord::shiftInsert:
        return {KEY_LEFTSHIFT, KEY_INSERT};
    }
    // Reached only by a value outside the enumerators; it falls back to Control+V, as the window
    // lookup does.
    return {KEY_LEFTCTRL, KEY_V};
}

} // namespace PasteChords
