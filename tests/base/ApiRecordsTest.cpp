/*
 * Checks how the API records are read from JSON and written back. Reading is all or nothing: a
 * required key that is missing or of the wrong type gives an empty optional, not a half-filled
 * record. Literal texts go through json() and then the record's fromJson(), while the round trips
 * feed toJson() straight back and compare with equality.
 */
#include "Murlowe/base/AuthResult.h"
#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/base/ProfilePatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Bad JSON fails the test with the text in the message, but the function carries on and returns an
// empty array, since a fatal assertion cannot be used in a function that returns a value.
QJsonValue json(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Holds just the four required keys. It is also spliced as raw text into the sign-in answers
// below, so it has to stay a complete JSON object.
constexpr const char* kUser =
    R"({"email":"a@b.ru","displayName":"Аня","provider":"yandex","memberSince":"2024-03-01T10:20:30Z"})";

// The name becomes the suffix of the test's own name, so it must be unique and made of letters,
// digits or underscores.
struct MeCase {
    const char* name;
    const char* text;
    bool reads;
};

class MeReading : public testing::TestWithParam<MeCase> {};

// Looks only at whether a record comes out; the values read are checked in the tests further down.
TEST_P(MeReading, FollowsTheRules)
{
    EXPECT_EQ(Me::fromJson(json(GetParam().text)).has_value(), GetParam().reads) << GetParam().text;
}

// Null counts as absent for an optional key, yet a wrong type there refuses the record just as it
// does for a required one. Times may carry Z or an offset such as +03:00, but not fractions of a
// second.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeReading,
    testing::Values(
        MeCase{"minimal", kUser, true},
        MeCase{
            "nullOptional",
            R"({"email":"a","displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30Z","emailConfirmed":null})",
            true},
        MeCase{
            "extraKeysIgnored",
            R"({"email":"a","displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30+03:00","x":[1]})",
            true},
        MeCase{"missingMemberSince", R"({"email":"a","displayName":"b","provider":"email"})", false},
        MeCase{"fractionalSeconds",
               R"({"email":"a","displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30.5Z"})",
               false},
        MeCase{"providerNumber",
               R"({"email":"a","displayName":"b","provider":3,"memberSince":"2024-03-01T10:20:30Z"})", false},
        MeCase{
            "optionalOfWrongType",
            R"({"email":"a","displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30Z","phone":5})",
            false},
        MeCase{"emailNull",
               R"({"email":null,"displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30Z"})",
               false},
        MeCase{"keysAreCaseSensitive",
               R"({"Email":"a","displayName":"b","provider":"email","memberSince":"2024-03-01T10:20:30Z"})",
               false}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

// A provider string that is not known falls back to Email and the record still reads, whereas a
// provider that is no string at all is refused in the cases above.
TEST(ApiRecords, UnknownProviderReadsAsEmail)
{
    const auto me = Me::fromJson(
        json(R"({"email":"a","displayName":"b","provider":"github","memberSince":"2024-03-01T10:20:30Z"})"));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->provider, AuthProvider::Email);
    const auto yandex = Me::fromJson(json(kUser));
    ASSERT_TRUE(yandex);
    EXPECT_EQ(yandex->provider, AuthProvider::Yandex);
    EXPECT_EQ(yandex->memberSince, QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC));
}

// Leaving out the refresh token, or memberSince inside the user, refuses the whole result. The
// isNew flag has three states: when the key is absent it is empty, which is not the same as false.
TEST(ApiRecords, AuthResultNeedsTokensAndAWholeUser)
{
    const QByteArray user(kUser);
    const auto ok = AuthResult::fromJson(
        json(("{\"token\":\"t\",\"refreshToken\":\"r\",\"user\":" + user + "}").constData()));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->isNew.has_value());
    EXPECT_EQ(ok->user.displayName, "Аня");

    EXPECT_FALSE(AuthResult::fromJson(json(("{\"token\":\"t\",\"user\":" + user + "}").constData())));
    EXPECT_FALSE(AuthResult::fromJson(json(
        R"({"token":"t","refreshToken":"r","user":{"email":"a","displayName":"b","provider":"email"}})")));
    const auto isNew = AuthResult::fromJson(
        json(("{\"token\":\"t\",\"refreshToken\":\"r\",\"isNew\":true,\"user\":" + user + "}").constData()));
    ASSERT_TRUE(isNew);
    EXPECT_EQ(isNew->isNew, true);
}

TEST(ApiRecords, WrittenFormMirrorsTheReadForm)
{
    Me me;
    me.email = "a@b.ru";
    me.displayName = "Аня";
    me.provider = AuthProvider::Google;
    me.memberSince = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC);
    me.phone = "+7 900";
    const QJsonObject written = me.toJson();
    EXPECT_EQ(written.value("memberSince").toString(), "2024-03-01T10:20:30Z");
    EXPECT_EQ(written.value("provider").toString(), "google");
    EXPECT_FALSE(written.contains("firstName")) << "an absent optional is left out, never null";
    EXPECT_EQ(Me::fromJson(written), me);

    // Both directions must be given the same date coding, as the default one writes the date as a
    // string and this one as a number.
    const auto seconds = Me::fromJson(me.toJson(DateCoding::ReferenceSeconds), DateCoding::ReferenceSeconds);
    EXPECT_EQ(seconds, me);
    // The seconds run from the start of 2001 in UTC: 8460 days make 730944000, and 10:20:30 adds
    // 37230.
    EXPECT_DOUBLE_EQ(me.toJson(DateCoding::ReferenceSeconds).value("memberSince").toDouble(), 730981230.0);
}

// An unset field is absent from the patch, so an untouched patch is an empty object, while a field
// set to false is still sent.
TEST(ApiRecords, ProfilePatchSendsOnlyWhatIsSet)
{
    ProfilePatch patch;
    EXPECT_TRUE(patch.toJson().isEmpty());
    patch.firstName = "Иван";
    EXPECT_EQ(patch.toJson().keys(), QStringList{"firstName"});
    patch.marketingOptIn = false;
    const QJsonObject written = patch.toJson();
    ASSERT_TRUE(written.contains("marketingOptIn"));
    // The fallback is true, so a value that is not a boolean would fail here instead of passing as
    // false.
    EXPECT_FALSE(written.value("marketingOptIn").toBool(true));
}

// Missing and null variants both read as an empty list, which is written back as an array. A
// single element that is not a string refuses the entry, and so does a numeric id.
TEST(ApiRecords, GlossaryEntryVariants)
{
    const auto bare = GlossaryEntry::fromJson(json(R"({"id":"local:1","term":"Kubernetes"})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->variants.isEmpty());
    EXPECT_TRUE(bare->toJson().value("variants").isArray());
    EXPECT_TRUE(GlossaryEntry::fromJson(json(R"({"id":"1","term":"a","variants":null})")));
    EXPECT_FALSE(GlossaryEntry::fromJson(json(R"({"id":"1","term":"a","variants":["x",2]})")));
    EXPECT_FALSE(GlossaryEntry::fromJson(json(R"({"id":1,"term":"a"})")));

    // The order of the variants is part of equality.
    const GlossaryEntry one{"1", "a", {"x", "y"}};
    const GlossaryEntry swapped{"1", "a", {"y", "x"}};
    EXPECT_NE(one, swapped);
    EXPECT_EQ(GlossaryEntry::fromJson(one.toJson()), one);
}
