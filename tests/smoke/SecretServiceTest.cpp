/*
 * Stores one password in the default keyring, reads it back, deletes it and checks that a further
 * lookup finds nothing. The four calls name the item by the same schema and the same pair of
 * attributes, so a change to one of them must be made in all.
 */
#include <libsecret/secret.h>

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

const SecretSchema* smokeSchema()
{
    // Static, so the pointer handed to libsecret stays valid after the return. The entry with a
    // null name ends the attribute list.
    static const SecretSchema schema = {"app.murlowe.SmokeTest",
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
    return &schema;
}

} // namespace

TEST(SmokeSecretService, ItemRoundTripsThroughTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the D-Bus session and keyring of tools/test-env";

    GError* error = nullptr;
    // The attributes are variadic name and value pairs, and the final nullptr is what ends them.
    const bool stored = secret_password_store_sync(
        smokeSchema(), SECRET_COLLECTION_DEFAULT, "Murlowe smoke test", "s3cret-Ωmega", nullptr, &error,
        "service", "murlowe.smoke", "account", "refresh_token", nullptr);
    ASSERT_TRUE(stored) << (error ? error->message : "");

    gchar* found = secret_password_lookup_sync(smokeSchema(), nullptr, &error, "service", "murlowe.smoke",
                                               "account", "refresh_token", nullptr);
    ASSERT_NE(found, nullptr) << (error ? error->message : "");
    // The text holds a non-ASCII letter, so this also checks that UTF-8 bytes come back unchanged.
    EXPECT_EQ(QByteArray(found), QByteArray("s3cret-Ωmega"));
    // The lookup hands over ownership of the string, which libsecret's own function must free.
    secret_password_free(found);

    EXPECT_TRUE(secret_password_clear_sync(smokeSchema(), nullptr, &error, "service", "murlowe.smoke",
                                           "account", "refresh_token", nullptr));
    EXPECT_EQ(secret_password_lookup_sync(smokeSchema(), nullptr, &error, "service", "murlowe.smoke",
                                          "account", "refresh_token", nullptr),
              nullptr);
}
