/*
 * Runs the signing tool as a separate process and hands the feed it prints to the updater's own
 * reader, so the two ends are tested against each other. Each test has a temporary folder with one
 * sample archive, generates a key there and takes the public half from standard output. The feed
 * is then read as if build 19 were installed, and the test looks at whether build 20 is offered.
 * Changed entries and a mismatched public key must be turned down.
 */
#include "Murlowe/update/UpdateFeed.h"
#include "Murlowe/update/UpdateSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct SignerRun {
    // Stays -1 when the tool does not start, crashes or runs longer than 30 seconds, so such a run
    // cannot pass for exit code 0.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

SignerRun sign(const QStringList& arguments)
{
    QProcess signer;
    signer.start(QStringLiteral(MURLOWE_SIGNER), arguments);
    SignerRun run;
    if (signer.waitForFinished(30'000) && signer.exitStatus() == QProcess::NormalExit)
        run.exitCode = signer.exitCode();
    // Output and errors are kept apart because the tool's standard output is the result itself, a
    // public key or a feed, and must parse without messages mixed in.
    run.output = signer.readAllStandardOutput();
    run.errors = signer.readAllStandardError();
    return run;
}

// murlowe-sign as the release command runs it, checked by the updater's own reading of feeds.
class ReleaseSignerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile archive(path("murlowe-2.0-x86_64.tar.xz"));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        // The content need not be a real archive, as it is only measured, hashed and signed:
        // 300,000 bytes plus the 7 of "the end" make 300,007. The file is closed when SetUp
        // returns, which flushes it before the tool reads it.
        archive.write(QByteArray(300'000, 'r') + "the end");
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Removed together with the fixture, so keys and feeds do not pass from one test to the next.
    QTemporaryDir m_folder;
};

TEST_F(ReleaseSignerTest, AKeyIsWrittenPrivatelyAndNeverOverwritten)
{
    const SignerRun made = sign({QStringLiteral("generate"), path("release.key")});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    const QFileDevice::Permissions permissions = QFileInfo(path("release.key")).permissions();
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    // One combined mask: a single read or write bit for group or others makes the result nonzero
    // and fails the check.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther))
        << "others may read the key";
    // The tool's output may end in a line break, which is not part of the key.
    const QByteArray publicKey = made.output.trimmed();
    EXPECT_TRUE(UpdateSignature::decodePublicKey(QString::fromLatin1(publicKey)));
    // The public half can be derived again from the key file alone, so it need not be stored
    // beside it.
    EXPECT_EQ(sign({QStringLiteral("public-key"), path("release.key")}).output.trimmed(), publicKey);

    QFile key(path("release.key"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // Read before the second generate, to have the first key's bytes to compare with.
    const QByteArray secret = key.readAll();
    const SignerRun again = sign({QStringLiteral("generate"), path("release.key")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.isEmpty());
    // The first readAll left the position at the end, where another read would give nothing.
    key.seek(0);
    EXPECT_EQ(key.readAll(), secret);
    // Trimmed, so that the key would be found in the messages even without the file's line break.
    EXPECT_FALSE(again.errors.contains(secret.trimmed())) << "the secret key was printed";
}

TEST_F(ReleaseSignerTest, TheFeedItWritesIsOneTheUpdaterInstallsFromAndOnlyForThatBuild)
{
    const QByteArray publicKey = sign({QStringLiteral("generate"), path("release.key")}).output.trimmed();
    // Leaves out the public key, so that the two runs below differ in that argument alone.
    const QStringList feedArguments{QStringLiteral("feed"),
                                    path("release.key"),
                                    path("murlowe-2.0-x86_64.tar.xz"),
                                    QStringLiteral("--version"),
                                    QStringLiteral("2.0"),
                                    QStringLiteral("--build"),
                                    QStringLiteral("20"),
                                    QStringLiteral("--arch"),
                                    QStringLiteral("x86_64"),
                                    QStringLiteral("--url"),
                                    QStringLiteral("murlowe-2.0-x86_64.tar.xz")};
    const SignerRun feed =
        sign(feedArguments + QStringList{QStringLiteral("--public-key"), QString::fromLatin1(publicKey)});
    ASSERT_EQ(feed.exitCode, 0) << feed.errors.toStdString();

    const QUrl feedUrl(QStringLiteral("https://updates.example/murlowe/feed.json"));
    const QByteArray key = *UpdateSignature::decodePublicKey(QString::fromLatin1(publicKey));
    // Build 19 is below the offered 20, so the entry counts as newer. The result is a variant:
    // either Invalid, or an optional item that is empty when there is nothing to offer.
    const auto read = UpdateFeed::newestUpdate(feed.output, feedUrl, QStringLiteral("x86_64"), 19, key);
    const auto* found = std::get_if<std::optional<UpdateItem>>(&read);
    // Two checks in one: the pointer is null if the feed was Invalid, and the optional is empty if
    // no update was found.
    ASSERT_TRUE(found && *found) << feed.output.toStdString();
    const UpdateItem& item = **found;
    EXPECT_EQ(item.displayVersion, QStringLiteral("2.0"));
    EXPECT_EQ(item.build, 20);
    EXPECT_EQ(item.archiveLength, QFileInfo(path("murlowe-2.0-x86_64.tar.xz")).size());
    // The entry's address is relative and resolves against the feed's: the last part, feed.json,
    // is replaced by the archive's name.
    EXPECT_EQ(item.archiveUrl,
              QUrl(QStringLiteral("https://updates.example/murlowe/murlowe-2.0-x86_64.tar.xz")));
    EXPECT_EQ(UpdateSignature::fileDigest(path("murlowe-2.0-x86_64.tar.xz")), item.archiveSha256);
    // Offered again as another build, the entry is refused.
    QByteArray renumbered = feed.output;
    // The replacement works on the text exactly as the tool formats it, with one space after the
    // colon. If that format changes nothing is replaced, and the assertion below stops the test
    // before it checks an unchanged feed.
    renumbered.replace("\"build\": 20", "\"build\": 21");
    ASSERT_NE(renumbered, feed.output);
    EXPECT_TRUE(std::holds_alternative<UpdateFeed::Invalid>(
        UpdateFeed::newestUpdate(renumbered, feedUrl, QStringLiteral("x86_64"), 19, key)));

    // A build checking another key could never install what this key signs: nothing is written.
    const QByteArray otherKey = sign({QStringLiteral("generate"), path("other.key")}).output.trimmed();
    // The archive is still signed with release.key, while the public key passed belongs to
    // other.key.
    const SignerRun mismatched =
        sign(feedArguments + QStringList{QStringLiteral("--public-key"), QString::fromLatin1(otherKey)});
    EXPECT_NE(mismatched.exitCode, 0);
    EXPECT_TRUE(mismatched.output.isEmpty());
    EXPECT_TRUE(mismatched.errors.contains("not the one of --public-key")) << mismatched.errors.toStdString();
}

// The update window shows the entry's version and notes before anything is downloaded: the
// signature covers them, so an entry altered after signing is refused as a whole.
TEST_F(ReleaseSignerTest, AnEntryAlteredAfterSigningIsRefused)
{
    const QByteArray publicKey = sign({QStringLiteral("generate"), path("release.key")}).output.trimmed();
    QFile notes(path("notes.html"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("<ul><li>Faster start</li></ul>");
    // Closed before the tool starts, since buffered text would not yet be in the file it reads.
    notes.close();
    const SignerRun feed = sign(
        {QStringLiteral("feed"), path("release.key"), path("murlowe-2.0-x86_64.tar.xz"),
         QStringLiteral("--version"), QStringLiteral("2.0"), QStringLiteral("--build"), QStringLiteral("20"),
         QStringLiteral("--arch"), QStringLiteral("x86_64"), QStringLiteral("--url"),
         QStringLiteral("murlowe-2.0-x86_64.tar.xz"), QStringLiteral("--notes"), path("notes.html")});
    ASSERT_EQ(feed.exitCode, 0) << feed.errors.toStdString();
    const QByteArray key = *UpdateSignature::decodePublicKey(QString::fromLatin1(publicKey));
    // Taken apart as JSON, so that single fields can be changed while the signature stays as it
    // was made.
    const QJsonObject signedEntry = QJsonDocument::fromJson(feed.output)
                                        .object()[QStringLiteral("releases")]
                                        .toArray()
                                        .first()
                                        .toObject();
    // Wraps one entry in a new feed and reads it as build 19. A refused feed and a feed without an
    // update both come back as none.
    const auto offered = [&](const QJsonObject& entry) -> std::optional<UpdateItem> {
        const QByteArray json =
            QJsonDocument(QJsonObject{{QStringLiteral("releases"), QJsonArray{entry}}}).toJson();
        const auto read =
            UpdateFeed::newestUpdate(json, QUrl(QStringLiteral("https://updates.example/feed.json")),
                                     QStringLiteral("x86_64"), 19, key);
        const auto* found = std::get_if<std::optional<UpdateItem>>(&read);
        return found ? *found : std::nullopt;
    };
    // The unchanged entry takes the same way through JSON and is accepted, so the refusals below
    // come from the altered field and not from writing the feed anew.
    const std::optional<UpdateItem> genuine = offered(signedEntry);
    ASSERT_TRUE(genuine);
    EXPECT_EQ(genuine->displayVersion, QStringLiteral("2.0"));
    EXPECT_EQ(genuine->description, QStringLiteral("<ul><li>Faster start</li></ul>"));

    // Each row changes one field of a fresh copy. The version with a trailing space shows that
    // values are compared exactly and not trimmed, and the removed notes show that leaving a field
    // out counts as a change too. The length 7 replaces 300,007.
    const struct {
        const char* field;
        QJsonValue value; // undefined: the field is taken out
    } alterations[] = {
        {"version", QStringLiteral("2.1")},
        {"version", QStringLiteral("2.0 ")},
        {"notes", QStringLiteral("<ul><li>Faster start</li><li>Enter your password below</li></ul>")},
        {"notes", QJsonValue(QJsonValue::Undefined)},
        {"url", QStringLiteral("https://elsewhere.example/murlowe-2.0-x86_64.tar.xz")},
        {"length", 7},
    };
    for (const auto& alteration : alterations) {
        QJsonObject altered = signedEntry;
        if (alteration.value.isUndefined())
            altered.remove(QLatin1String(alteration.field));
        else
            altered[QLatin1String(alteration.field)] = alteration.value;
        const std::optional<UpdateItem> item = offered(altered);
        // The message is evaluated only when the check fails, and then the item holds a value, so
        // reading through it is valid.
        EXPECT_FALSE(item) << alteration.field << " altered, yet offered as "
                           << item->displayVersion.toStdString() << ": " << item->description.toStdString();
    }
}

} // namespace
