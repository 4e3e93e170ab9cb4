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

class LibsecretStore final : public SecretStore {
public:
    bool store(const QString& service, const QString& account, const QString& secret) override
    {
        GError* error = nullptr;
        const QByteArray label = QStringLiteral("Murlowe: %1").arg(account).toUtf8();
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.toUtf8().constData(), nullptr,
            &error, "service", service.toUtf8().constData(), "account", account.toUtf8().constData(),
            nullptr);
        g_clear_error(&error);
        return stored;
    }

    std::optional<QString> lookup(const QString& service, const QString& account) override
    {
        GError* error = nullptr;
        gchar* found =
            secret_password_lookup_sync(schema(), nullptr, &error, "service", service.toUtf8().constData(),
                                        "account", account.toUtf8().constData(), nullptr);
        g_clear_error(&error);
        if (!found)
            return std::nullopt;
        QString secret = QString::fromUtf8(found);
        secret_password_free(found);
        return secret;
    }

    bool clear(const QString& service, const QString& account) override
    {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.toUtf8().constData(),
                                   "account", account.toUtf8().constData(), nullptr);
        const bool failed = error != nullptr;
        g_clear_error(&error);
        return !failed;
    }
};

} // namespace

SecretStore& SecretStore::system()
{
    static LibsecretStore store;
    return store;
}
