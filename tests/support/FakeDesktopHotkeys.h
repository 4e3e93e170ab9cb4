#pragma once

#include "Murlowe/dictation/HotkeyManager.h"
#include "tests/support/FakeHotkeySource.h"
#include "tests/support/ManualScheduler.h"

#include <memory>

// The hotkeys of a desktop that binds the shortcuts itself (Wayland), its side played by the test
// through `desktop`, for the screens that follow them. Not armed: nothing dictates here.
class FakeDesktopHotkeys {
public:
    explicit FakeDesktopHotkeys(
        HotkeySource::Mechanism mechanism = HotkeySource::Mechanism::desktopShortcuts)
    {
        auto source = std::make_unique<FakeHotkeySource>();
        desktop = source.get();
        desktop->setMechanism(mechanism);
        hotkeys = std::make_unique<HotkeyManager>(std::move(source), scheduler);
    }

    ManualScheduler scheduler;
    FakeHotkeySource* desktop = nullptr;
    std::unique_ptr<HotkeyManager> hotkeys;
};
