/*
 * Decides whether a key event is to be delayed, then sleeps in the calling thread for the time the
 * environment gives. Callers pass the result of moved() to hold() before they forward the event.
 * The set of keys that are down lives as long as the process.
 */
#include "tests/support/wayland/BackendKeyHold.h"

#include "Murlowe/platform/EvdevKeys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace BackendKeyHold {
namespace {

unsigned milliseconds(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? unsigned(std::strtoul(value, nullptr, 10)) : 0;
}

void noteRelease(unsigned heldMs)
{
    const char* path = std::getenv("MURLOWE_TEST_BACKEND_HOLD_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "release held %u ms\n", heldMs);
        std::fclose(log);
    }
}

} // namespace

bool inBackend(const char* name)
{
    return std::strcmp(program_invocation_short_name, name) == 0;
}

Key moved(unsigned keycode, bool pressed)
{
    static std::set<unsigned> down;
    if (EvdevKeys::isModifier(int(keycode)))
        return Key::other;
    if (pressed) {
        down.insert(keycode);
        return Key::press;
    }
    // Only a release that follows a known press counts: press 47, release 47, release 47 gives
    // press, release, other.
    return down.erase(keycode) > 0 ? Key::release : Key::other;
}

void hold(Key key)
{
    // Read once, at the first hold; later changes to the environment have no effect.
    static const unsigned pressHeldMs = milliseconds("MURLOWE_TEST_BACKEND_PRESS_HOLD_MS");
    static const unsigned releaseHeldMs = milliseconds("MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS");
    switch (key) {
    case Key::press:
        usleep(pressHeldMs * 1000);
        break;
    case Key::release:
        usleep(releaseHeldMs * 1000);
        // Logged after the sleep, so a release still being held is not counted yet.
        noteRelease(releaseHeldMs);
        break;
    case Key::other:
        break;
    }
}

} // namespace BackendKeyHold
