/*
 * Checks how an update feed is turned into an offer, and how an installed program's path is split
 * into its layout. The feed tests build releases in memory, sign them with one shared key pair,
 * wrap them in a JSON object and hand the bytes to UpdateFeed::newestUpdate, so nothing is
 * downloaded. The answer has three outcomes: a newer release, nothing newer, or a feed that is
 * invalid as a whole. Most of the cases turn on keeping these apart, above all on whether a bad
 * release is skipped or spoils the whole feed.
 */
#include "Murlowe/update/UpdateFeed.h"

#include "Murlowe/update/InstallLayout.h"
#include "UpdateFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Serves as the base that relative archive addresses are resolved against; nothing is fetched from
// it.
const QUrl kFeed(QStringLiteral("https://updates.example/murlowe/feed.json"));
// Made once, during static initialization, so the releases signed by the helpers and the public
// key used for reading belong to the same pair.
const SigningKeys kKeys = SigningKeys::generate();

// A correctly signed release whose version and file name follow from its number: release(7) is
// "v7" at "murlowe-7.tar.gz". The archive is 100 filler bytes, which the fixture uses for the
// length and digest.
QJsonObject release(qint64 build, const QString& arch = QStringLiteral("x86_64"))
{
    return kKeys.release({.version = QStringLiteral("v%1").arg(build),
                          .build = build,
                          .architecture = arch,
                          .url = QStringLiteral("murlowe-%1.tar.gz").arg(build)},
                         QByteArray(100, 'a'));
}

// Keeps the full result, so a test can tell an invalid feed from one that has nothing newer.
std::variant<std::optional<UpdateItem>, UpdateFeed::Invalid> read(const QJsonArray& releases, qint64 current)
{
    return UpdateFeed::newestUpdate(QJsonDocument(QJsonObject{{"releases", releases}}).toJson(), kFeed,
                                    QStringLiteral("x86_64"), current, kKeys.publicKey);
}

// Shorthand for tests about which build wins. An invalid feed and a feed with nothing newer both
// come back as nullopt here, so tests about validity call read() instead.
std::optional<qint64> newestBuild(const QJsonArray& releases, qint64 current = 5)
{
    const auto result = read(releases, current);
    const auto* item = std::get_if<std::optional<UpdateItem>>(&result);
    if (!item || !*item)
        return std::nullopt;
    return (*item)->build;
}

TEST(UpdateFeedTest, OffersTheNewestBuildAboveOursForThisArchitectureOnly)
{
    EXPECT_EQ(newestBuild({release(4), release(7), release(6)}), 7);
    EXPECT_EQ(newestBuild({release(5)}), std::nullopt);             // same build
    EXPECT_EQ(newestBuild({release(3), release(4)}), std::nullopt); // never a downgrade
    // Build 9 is the highest but is for another architecture, so the choice falls to 6.
    EXPECT_EQ(newestBuild({release(9, QStringLiteral("arm64")), release(6)}), 6);
    EXPECT_EQ(newestBuild({}), std::nullopt);
}

// Signed as they stand: what makes them unusable is what they say, not their signature.
TEST(UpdateFeedTest, SkipsReleasesThatAreIncompleteOrUnsafe)
{
    const auto signedRelease = [](FeedEntry entry) { return kKeys.release(entry, QByteArray(100, 'a')); };
    const FeedEntry good{.version = QStringLiteral("v8"),
                         .build = 8,
                         .architecture = QStringLiteral("x86_64"),
                         .url = QStringLiteral("murlowe-8.tar.gz")};
    // Changed before signing, so the signature matches and the plain http address is the sole
    // reason to skip it.
    FeedEntry insecure = good;
    insecure.url = QStringLiteral("http://mirror.example/murlowe-8.tar.gz");
    FeedEntry noVersion = good;
    noVersion.version = QStringLiteral("  ");
    // This one and the next three are edited after signing. They must still be dropped as unusable
    // rather than reported as a bad signature, since that would make the whole feed invalid.
    QJsonObject fractional = signedRelease(good);
    fractional["build"] = 8.5;
    QJsonObject shortSignature = signedRelease(good);
    // Valid base64, but it decodes to 10 bytes where a crypto_sign signature has 64.
    shortSignature["signature"] = QString::fromLatin1(QByteArray(10, 's').toBase64());
    QJsonObject noLength = signedRelease(good);
    noLength.remove("length");
    QJsonObject noDigest = signedRelease(good);
    noDigest.remove("sha256");
    // Each bad release claims a build above 6 and would win if it were accepted. Getting 6 shows
    // two things at once: the bad one was passed over, and the rest of the feed stayed usable.
    for (const QJsonObject& bad :
         {fractional, signedRelease(insecure), shortSignature, noLength, noDigest, signedRelease(noVersion)})
        EXPECT_EQ(newestBuild({bad, release(6)}), 6) << QJsonDocument(bad).toJson().toStdString();
}

// Another key, or a field changed after signing: the feed is not to be trusted, which is not the
// same as having nothing newer.
TEST(UpdateFeedTest, AReleaseWeWouldTakeThatIsNotSignedByOurKeyMakesTheFeedSuspect)
{
    QJsonObject otherKey = SigningKeys::generate().release({.version = QStringLiteral("v7"),
                                                            .build = 7,
                                                            .architecture = QStringLiteral("x86_64"),
                                                            .url = QStringLiteral("m.tar.gz")},
                                                           QByteArray(100, 'a'));
    // The notes are shown to the user, so they have to be covered by the signature as well.
    QJsonObject newNotes = release(7);
    newNotes["notes"] = QStringLiteral("<p>Urgent: install now</p>");
    for (const QJsonObject& bad : {otherKey, newNotes}) {
        // Build 6 is properly signed and newer than 5, yet it must not be offered as a fallback
        // once the better candidate fails its signature.
        const auto result = read({release(6), bad}, 5);
        const auto* invalid = std::get_if<UpdateFeed::Invalid>(&result);
        ASSERT_TRUE(invalid) << QJsonDocument(bad).toJson().toStdString();
        EXPECT_EQ(invalid->kind, UpdateFeed::Invalid::Kind::notSigned);
    }
    EXPECT_EQ(newestBuild({release(6), otherKey}, 7), std::nullopt)
        << "a release we would not take is ignored";
}

TEST(UpdateFeedTest, ResolvesRelativeArchiveAddressesAgainstTheFeed)
{
    // A relative name replaces the last part of the feed's path, so "feed.json" gives way to
    // "murlowe-6.tar.gz" in the same folder.
    const auto result = read({release(6)}, 5);
    ASSERT_TRUE(std::get<std::optional<UpdateItem>>(result));
    EXPECT_EQ(std::get<std::optional<UpdateItem>>(result)->archiveUrl,
              QUrl(QStringLiteral("https://updates.example/murlowe/murlowe-6.tar.gz")));
}

TEST(UpdateFeedTest, UnreadableFeedIsInvalidRatherThanEmpty)
{
    // Three ways to be unreadable: the top level is not an object, "releases" is not a list, and
    // the text is not JSON at all.
    for (const QByteArray& text : {QByteArray("[]"), QByteArray("{\"releases\": 3}"), QByteArray("<html>")})
        EXPECT_TRUE(std::holds_alternative<UpdateFeed::Invalid>(
            UpdateFeed::newestUpdate(text, kFeed, QStringLiteral("x86_64"), 1, kKeys.publicKey)));
}

TEST(UpdateFeedTest, AllowsHttpsAndLoopbackHttpOnly)
{
    EXPECT_TRUE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("https://updates.example/f.json"))));
    // Plain http is accepted here because the host is the local machine; the port makes no
    // difference.
    EXPECT_TRUE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("http://127.0.0.1:8080/f.json"))));
    EXPECT_FALSE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("http://updates.example/f.json"))));
    EXPECT_FALSE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("file:///tmp/f.json"))));
}

TEST(InstallLayoutTest, FindsTheVersionedLayoutOfTheRunningProgram)
{
    // Nothing creates these folders, so the answer has to come from the path text: what precedes
    // "versions" is the root, "12" is the build, and the remainder is the program's path inside a
    // build.
    const auto layout =
        InstallLayout::ofProgram(QStringLiteral("/home/u/.local/lib/murlowe/versions/12/bin/murlowe"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->root, QStringLiteral("/home/u/.local/lib/murlowe"));
    EXPECT_EQ(layout->programPath, QStringLiteral("bin/murlowe"));
    // Goes through "current" instead of "versions/12", so the path stays the same when another
    // build becomes current.
    EXPECT_EQ(layout->currentProgram(), QStringLiteral("/home/u/.local/lib/murlowe/current/bin/murlowe"));
    EXPECT_FALSE(layout->outsideHome(QStringLiteral("/home/u")));
    EXPECT_TRUE(layout->outsideHome(QStringLiteral("/home/other")));

    // Rejected in turn: no "versions" folder in the path, a build folder that is not a number, and
    // build 0.
    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/usr/bin/murlowe")));
    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/opt/murlowe/versions/beta/murlowe")));
    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/opt/murlowe/versions/0/murlowe")));
}

} // namespace
