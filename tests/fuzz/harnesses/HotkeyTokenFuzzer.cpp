#include "Murlowe/dictation/Hotkey.h"
#include "tests/fuzz/harnesses/FuzzCheck.h"

// Hotkey tokens come from config.json, which a user may edit by hand. Whatever reads as a hotkey
// writes a token form that reads back as the same hotkey, and its display and stored forms never fail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Hotkey> hotkey = Hotkey::fromPynput(text);
    if (!hotkey)
        return 0;
    hotkey->display();
    // A string of only separators reads as an empty hotkey, which writes nothing at all.
    if (hotkey->isEmpty())
        return 0;
    const std::optional<Hotkey> again = Hotkey::fromPynput(hotkey->pynputString());
    MURLOWE_FUZZ_CHECK(again == hotkey);
    const std::optional<Hotkey> stored = Hotkey::fromJson(hotkey->toJson());
    MURLOWE_FUZZ_CHECK(stored.has_value());
    return 0;
}
