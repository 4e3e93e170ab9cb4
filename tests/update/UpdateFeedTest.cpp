#include "Murlowe/update/UpdateFeed.h"

#include "Murlowe/update/InstallLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QUrl kFeed(QStringLiteral("https://updates.example/murlowe/feed.json"));
const QString kSignature = QString::fromLatin1(QByteArray(64, 's').toBase64());

QJsonObject release(double build, const QString& arch = QStringLiteral("x86_64"))
{
    return {
        {"version", QStringLiteral("v%1").arg(build)},           {"build", build}, {"arch", arch},
        {"url", QStringLiteral("murlowe-%1.tar.gz").arg(build)}, {"length", 100},  {"signature", kSignature}};
}

std::optional<qint64> newestBuild(const QJsonArray& releases, qint64 current = 5)
{
    const auto result = UpdateFeed::newestUpdate(QJsonDocument(QJsonObject{{"releases", releases}}).toJson(),
                                                 kFeed, QStringLiteral("x86_64"), current);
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
    EXPECT_EQ(newestBuild({release(9, QStringLiteral("arm64")), release(6)}), 6);
    EXPECT_EQ(newestBuild({}), std::nullopt);
}

TEST(UpdateFeedTest, SkipsReleasesThatAreIncompleteOrUnsafe)
{
    QJsonObject fractional = release(8);
    fractional["build"] = 8.5;
    QJsonObject insecure = release(8);
    insecure["url"] = QStringLiteral("http://mirror.example/murlowe-8.tar.gz");
    QJsonObject shortSignature = release(8);
    shortSignature["signature"] = QString::fromLatin1(QByteArray(10, 's').toBase64());
    QJsonObject noLength = release(8);
    noLength.remove("length");
    QJsonObject noVersion = release(8);
    noVersion["version"] = QStringLiteral("  ");
    for (const QJsonObject& bad : {fractional, insecure, shortSignature, noLength, noVersion})
        EXPECT_EQ(newestBuild({bad, release(6)}), 6) << QJsonDocument(bad).toJson().toStdString();
}

TEST(UpdateFeedTest, ResolvesRelativeArchiveAddressesAgainstTheFeed)
{
    const auto result =
        UpdateFeed::newestUpdate(QJsonDocument(QJsonObject{{"releases", QJsonArray{release(6)}}}).toJson(),
                                 kFeed, QStringLiteral("x86_64"), 5);
    ASSERT_TRUE(std::get<std::optional<UpdateItem>>(result));
    EXPECT_EQ(std::get<std::optional<UpdateItem>>(result)->archiveUrl,
              QUrl(QStringLiteral("https://updates.example/murlowe/murlowe-6.tar.gz")));
}

TEST(UpdateFeedTest, UnreadableFeedIsInvalidRatherThanEmpty)
{
    for (const QByteArray& text : {QByteArray("[]"), QByteArray("{\"releases\": 3}"), QByteArray("<html>")})
        EXPECT_TRUE(std::holds_alternative<UpdateFeed::Invalid>(
            UpdateFeed::newestUpdate(text, kFeed, QStringLiteral("x86_64"), 1)));
}

TEST(UpdateFeedTest, AllowsHttpsAndLoopbackHttpOnly)
{
    EXPECT_TRUE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("https://updates.example/f.json"))));
    EXPECT_TRUE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("http://127.0.0.1:8080/f.json"))));
    EXPECT_FALSE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("http://updates.example/f.json"))));
    EXPECT_FALSE(UpdateFeed::isAllowedAddress(QUrl(QStringLiteral("file:///tmp/f.json"))));
}

TEST(InstallLayoutTest, FindsTheVersionedLayoutOfTheRunningProgram)
{
    const auto layout =
        InstallLayout::ofProgram(QStringLiteral("/home/u/.local/lib/murlowe/versions/12/bin/murlowe"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->root, QStringLiteral("/home/u/.local/lib/murlowe"));
    EXPECT_EQ(layout->programPath, QStringLiteral("bin/murlowe"));
    EXPECT_EQ(layout->currentProgram(), QStringLiteral("/home/u/.local/lib/murlowe/current/bin/murlowe"));
    EXPECT_FALSE(layout->outsideHome(QStringLiteral("/home/u")));
    EXPECT_TRUE(layout->outsideHome(QStringLiteral("/home/other")));

    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/usr/bin/murlowe")));
    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/opt/murlowe/versions/beta/murlowe")));
    EXPECT_FALSE(InstallLayout::ofProgram(QStringLiteral("/opt/murlowe/versions/0/murlowe")));
}

} // namespace
