#include "Murlowe/platform/SecretStore.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

namespace {

const SecretSchema* schema()
{
    static const SecretSchema murloweSchema = {"app.murlowe.Murlowe.Secret",
                                               SECRET_SCHEMA_NONE,
                                               {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                {nullptr, {}}},
                                               0,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               nullptr};
    return &murloweSchema;
}

// Items found for one (service, account), none of them prompted to unlock.
class Search {
public:
    Search(SecretService* secrets, const QString& service, const QString& account, SecretSearchFlags flags)
    {
        GHashTable* attributes = secret_attributes_build(schema(), "service", service.toUtf8().constData(),
                                                         "account", account.toUtf8().constData(), nullptr);
        GError* error = nullptr;
        m_items = secret_service_search_sync(secrets, schema(), attributes,
                                             SecretSearchFlags(flags | SECRET_SEARCH_ALL), nullptr, &error);
        m_failed = error != nullptr;
        g_clear_error(&error);
        g_hash_table_unref(attributes);
    }
    ~Search() { g_list_free_full(m_items, g_object_unref); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    bool failed() const { return m_failed; }
    bool anyLocked() const
    {
        for (GList* item = m_items; item != nullptr; item = item->next) {
            if (secret_item_get_locked(SECRET_ITEM(item->data)))
                return true;
        }
        return false;
    }
    GList* items() const { return m_items; }

private:
    GList* m_items = nullptr;
    bool m_failed = false;
};

// libsecret keeps one connection to the Secret Service, with its session, for the whole process: when
// the keyring was restarted (by the bus, say) every call through it fails. A call that finds no
// keyring therefore drops that connection and tries once more on a fresh one.
class LibsecretStore final : public SecretStore {
public:
    Access store(const QString& service, const QString& account, const QString& secret) override
    {
        const Access access = storeOnce(service, account, secret);
        if (access != Access::missing)
            return access;
        secret_service_disconnect();
        return storeOnce(service, account, secret);
    }

    Reading read(const QString& service, const QString& account) override
    {
        const Reading reading = readOnce(service, account);
        if (reading.access != Access::missing)
            return reading;
        secret_service_disconnect();
        return readOnce(service, account);
    }

    bool clear(const QString& service, const QString& account) override
    {
        if (clearOnce(service, account))
            return true;
        secret_service_disconnect();
        return clearOnce(service, account);
    }

private:
    static Access storeOnce(const QString& service, const QString& account, const QString& secret)
    {
        SecretService* secrets = connect();
        if (secrets == nullptr)
            return Access::missing;
        // Writing into a locked keyring would wait on an unlock prompt that may never show.
        const Access access = defaultKeyring(secrets);
        g_object_unref(secrets);
        if (access != Access::granted)
            return access;
        GError* error = nullptr;
        const QByteArray label = QStringLiteral("Murlowe: %1").arg(account).toUtf8();
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.toUtf8().constData(), nullptr,
            &error, "service", service.toUtf8().constData(), "account", account.toUtf8().constData(),
            nullptr);
        g_clear_error(&error);
        return stored ? Access::granted : Access::missing;
    }

    static Reading readOnce(const QString& service, const QString& account)
    {
        SecretService* secrets = connect();
        if (secrets == nullptr)
            return {Access::missing, std::nullopt};
        Reading reading;
        {
            const Search search(secrets, service, account, SECRET_SEARCH_LOAD_SECRETS);
            if (search.failed())
                reading.access = Access::missing;
            for (GList* item = search.items(); item != nullptr && !reading.secret; item = item->next) {
                SecretValue* value = secret_item_get_secret(SECRET_ITEM(item->data));
                if (value == nullptr)
                    continue;
                reading.secret = QString::fromUtf8(secret_value_get_text(value));
                secret_value_unref(value);
            }
            // A locked keyring may hold the item where nobody can see it: it does not answer "none".
            if (!reading.secret && reading.access == Access::granted &&
                (search.anyLocked() || defaultKeyring(secrets) == Access::locked))
                reading.access = Access::locked;
        }
        g_object_unref(secrets);
        return reading;
    }

    static bool clearOnce(const QString& service, const QString& account)
    {
        SecretService* secrets = connect();
        if (secrets == nullptr)
            return false;
        bool cleared = false;
        {
            // A locked item cannot go without an unlock prompt.
            const Search search(secrets, service, account, SECRET_SEARCH_NONE);
            cleared = !search.failed() && !search.anyLocked();
            for (GList* item = search.items(); cleared && item != nullptr; item = item->next) {
                GError* error = nullptr;
                cleared = secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &error);
                g_clear_error(&error);
            }
        }
        g_object_unref(secrets);
        return cleared;
    }

    // The Secret Service, or none when nobody answers for it on the session bus.
    static SecretService* connect()
    {
        GError* error = nullptr;
        SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        g_clear_error(&error);
        return secrets;
    }

    // Whether the keyring new items go to can take them without a prompt.
    static Access defaultKeyring(SecretService* secrets)
    {
        GError* error = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(
            secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        g_clear_error(&error);
        // No keyring at all, or one that cannot say which is its default.
        if (collection == nullptr)
            return Access::missing;
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        return locked ? Access::locked : Access::granted;
    }
};

} // namespace

SecretStore& SecretStore::system()
{
    static LibsecretStore store;
    return store;
}
