#pragma once

// What the portal backends' hold libraries share: which key a call of the backend moves, and the hold
// itself, MURLOWE_TEST_BACKEND_PRESS_HOLD_MS before the press of a key that repeats and
// MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS before the first release of that key after it. Each release held
// adds a line to the file MURLOWE_TEST_BACKEND_HOLD_LOG names.
namespace BackendKeyHold {

enum class Key { other, press, release };

// Whether this process is the backend of that short name.
bool inBackend(const char* name);
// The key an evdev `keycode` going down or up moves; modifiers are never held.
Key moved(unsigned keycode, bool pressed);
// Stops the calling thread, and so the backend's main loop, as long as the hold for `key` says.
void hold(Key key);

} // namespace BackendKeyHold
