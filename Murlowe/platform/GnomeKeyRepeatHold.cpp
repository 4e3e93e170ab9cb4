#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/LazyXDisplay.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/X11KeyFilters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <vector>

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

namespace {

const char* const kSchema = "org.gnome.desktop.peripherals.keyboard";
const char* const kRepeatKey = "repeat";
constexpr int kPollMs = 5;
// Mutter tells XWayland with the same message that tells the windows; past this the keys go anyway.
constexpr int kEvidenceWaitMs = 300;
// Without an X connection nothing shows when the windows have been told.
constexpr int kBlindWaitMs = 50;
// The note's text where the user had never set the repeat.
const QByteArray kAtDefaultNote = QByteArrayLiteral("default");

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

class GnomeKeyRepeatHold final : public KeyRepeatHold {
public:
    // The settings are opened only when a paste or a crash's note needs them.
    GnomeKeyRepeatHold(GSettingsBackend* store, const QString& notePath)
        : m_store(store ? G_SETTINGS_BACKEND(g_object_ref(store)) : nullptr), m_notePath(notePath)
    {
        m_poll.setInterval(kPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { checkWindowsTold(); });
        // A note stays for a start whose settings reach the desktop.
        if (QFile::exists(m_notePath) && settings()) {
            SystemLog::write(QStringLiteral("Murlowe: key repeat put back after an unfinished paste"));
            QFile note(m_notePath);
            switchBackOn(note.open(QIODevice::ReadOnly) && note.readAll() == kAtDefaultNote);
            QFile::remove(m_notePath);
        }
    }

    ~GnomeKeyRepeatHold() override
    {
        if (m_heldOff)
            restore();
        if (m_settings)
            g_object_unref(m_settings);
        if (m_store)
            g_object_unref(m_store);
    }

    void holdOff(std::function<void()> ready) override
    {
        m_ready.push_back(std::move(ready));
        if (++m_holds == 1)
            begin();
        else if (!m_poll.isActive())
            runReady();
    }

    void putBack() override
    {
        if (m_holds == 0 || --m_holds > 0)
            return;
        if (m_heldOff)
            restore();
    }

private:
    void begin()
    {
        if (!settings() || !g_settings_get_boolean(m_settings, kRepeatKey) ||
            !g_settings_is_writable(m_settings, kRepeatKey)) {
            runReady();
            return;
        }
        m_wasAtDefault = !userSetRepeat();
        if (!writeNote()) {
            runReady();
            return;
        }
        switchOff();
        m_heldOff = true;
        m_waited.start();
        m_poll.start();
    }

    void checkWindowsTold()
    {
        Display* display = m_display.get();
        const qint64 waitedMs = m_waited.elapsed();
        const bool told = display ? !X11KeyFilters::read(display).repeatKeys : waitedMs >= kBlindWaitMs;
        if (!told && waitedMs < kEvidenceWaitMs)
            return;
        if (!told)
            SystemLog::warningOnce(QStringLiteral(
                "Murlowe: key repeat: XWayland did not show the desktop's repeat off; pasting anyway"));
        m_poll.stop();
        runReady();
    }

    void runReady()
    {
        for (const auto& ready : std::exchange(m_ready, {}))
            ready();
    }

    void restore()
    {
        m_heldOff = false;
        switchBackOn(m_wasAtDefault);
        QFile::remove(m_notePath);
    }

    GSettings* settings()
    {
        if (!std::exchange(m_opened, true))
            m_settings = openKeyboardSettings(m_store);
        return m_settings;
    }

    bool userSetRepeat() const
    {
        GVariant* value = g_settings_get_user_value(m_settings, kRepeatKey);
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }

    void switchOff()
    {
        g_settings_set_boolean(m_settings, kRepeatKey, FALSE);
        // Written before the keys go (or the program ends), not whenever GLib's loop comes round.
        g_settings_sync();
    }

    // A repeat the user never set goes back to the desktop's default: a value written in its place would
    // outlast any later change of the default.
    void switchBackOn(bool toDefault)
    {
        if (toDefault)
            g_settings_reset(m_settings, kRepeatKey);
        else
            g_settings_set_boolean(m_settings, kRepeatKey, TRUE);
        g_settings_sync();
    }

    // Without the note a crash would leave the user's repeat off for good: no note, no hold.
    bool writeNote()
    {
        QFile note(m_notePath);
        if (note.open(QIODevice::WriteOnly) &&
            note.write(m_wasAtDefault ? kAtDefaultNote : QByteArray()) >= 0 && note.flush()) {
            note.close();
            return true;
        }
        SystemLog::warningOnce(QStringLiteral("Murlowe: key repeat left on: cannot write %1 (%2)")
                                   .arg(m_notePath, note.errorString()));
        return false;
    }

    GSettingsBackend* m_store = nullptr;
    GSettings* m_settings = nullptr;
    bool m_opened = false;
    QString m_notePath;
    std::vector<std::function<void()>> m_ready;
    int m_holds = 0;
    bool m_heldOff = false;
    bool m_wasAtDefault = false;
    QTimer m_poll;
    QElapsedTimer m_waited;
    LazyXDisplay m_display;
};

} // namespace

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::createGnome(const QString& notePath, GSettingsBackend* store)
{
    return std::make_unique<GnomeKeyRepeatHold>(store, notePath);
}
