#include "Murlowe/platform/KeyRepeatSetting.h"
#include "Murlowe/platform/SettingKeyRepeatHold.h"
#include "Murlowe/platform/SystemLog.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

namespace {

const char* const kSchema = "org.gnome.desktop.peripherals.keyboard";
const char* const kRepeatKey = "repeat";
// The state where the user had never set the repeat; the user's own `true` is an empty one.
const QByteArray kAtDefault = QByteArrayLiteral("default");

// GLib falls back to settings of this process alone where the desktop's store is missing: a change
// there reaches no window, and each paste would wait for one in vain.
bool reachesTheDesktop(GSettings* settings)
{
    GSettingsBackend* backend = nullptr;
    g_object_get(settings, "backend", &backend, nullptr);
    GSettingsBackend* memory = g_memory_settings_backend_new();
    GSettingsBackend* none = g_null_settings_backend_new();
    const GType type = G_OBJECT_TYPE(backend);
    const bool reaches = type != G_OBJECT_TYPE(memory) && type != G_OBJECT_TYPE(none);
    g_object_unref(none);
    g_object_unref(memory);
    g_object_unref(backend);
    return reaches;
}

GSettings* openKeyboardSettings(GSettingsBackend* store)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, kRepeatKey);
    g_settings_schema_unref(schema);
    if (!hasKey)
        return nullptr;
    GSettings* settings = store ? g_settings_new_with_backend(kSchema, store) : g_settings_new(kSchema);
    if (reachesTheDesktop(settings))
        return settings;
    SystemLog::write(QStringLiteral("Murlowe: key repeat left alone: GNOME's settings reach no window here "
                                    "(GLib keeps them in this process)"));
    g_object_unref(settings);
    return nullptr;
}

// GNOME's own setting (org.gnome.desktop.peripherals.keyboard repeat), which mutter hands to every window.
class GnomeKeyRepeatSetting final : public KeyRepeatSetting {
public:
    explicit GnomeKeyRepeatSetting(GSettingsBackend* store)
        : m_store(store ? G_SETTINGS_BACKEND(g_object_ref(store)) : nullptr)
    {
    }

    ~GnomeKeyRepeatSetting() override
    {
        if (m_settings)
            g_object_unref(m_settings);
        if (m_store)
            g_object_unref(m_store);
    }

    bool canSwitch() override { return settings() && g_settings_is_writable(m_settings, kRepeatKey); }
    bool isOn() override { return g_settings_get_boolean(m_settings, kRepeatKey); }

    QByteArray state() override
    {
        GVariant* value = g_settings_get_user_value(m_settings, kRepeatKey);
        if (!value)
            return kAtDefault;
        g_variant_unref(value);
        return {};
    }

    void switchOff() override
    {
        g_settings_set_boolean(m_settings, kRepeatKey, FALSE);
        // Written before the keys go (or the program ends), not whenever GLib's loop comes round.
        g_settings_sync();
    }

    // A repeat the user never set goes back to the desktop's default: a value written in its place would
    // outlast any later change of the default.
    bool putBack(const QByteArray& state) override
    {
        if (state == kAtDefault)
            g_settings_reset(m_settings, kRepeatKey);
        else if (state.isEmpty())
            g_settings_set_boolean(m_settings, kRepeatKey, TRUE);
        else
            return false;
        g_settings_sync();
        return true;
    }

private:
    GSettings* settings()
    {
        if (!std::exchange(m_opened, true))
            m_settings = openKeyboardSettings(m_store);
        return m_settings;
    }

    GSettingsBackend* m_store = nullptr;
    GSettings* m_settings = nullptr;
    bool m_opened = false;
};

} // namespace

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::createGnome(const QString& notePath, GSettingsBackend* store)
{
    return std::make_unique<SettingKeyRepeatHold>(std::make_unique<GnomeKeyRepeatSetting>(store), notePath);
}
