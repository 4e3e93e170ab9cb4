#pragma once

#include <linux/input-event-codes.h>

namespace EvdevKeys {

// Whether an evdev key is one of the modifiers, which keymaps let alone not repeat.
constexpr bool isModifier(int keycode)
{
    switch (keycode) {
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
        return true;
    default:
        return false;
    }
}

} // namespace EvdevKeys
