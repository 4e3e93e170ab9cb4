#include "Murlowe/update/UpdateFeed.h"
#include "Murlowe/update/UpdateSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct SignerRun {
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
        archive.write(QByteArray(300'000, 'r') + "the end");
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

TEST_F(ReleaseSignerTest, AKeyIsWrittenPrivatelyAndNeverOverwritten)
{
    const SignerRun made = sign({QStringLiteral("generate"), path("release.key")});
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    const QFileDevice::Permissions permissions = QFileInfo(path("release.key")).permissions();
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther))
        << "others may read the key";
    const QByteArray publicKey = made.output.trimmed();
    EXPECT_TRUE(UpdateSignature::decodePublicKey(QString::fromLatin1(publicKey)));
    EXPECT_EQ(sign({QStringLiteral("public-key"), path("release.key")}).output.trimmed(), publicKey);

    QFile key(path("release.key"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray secret = key.readAll();
    const SignerRun again = sign({QStringLiteral("generate"), path("release.key")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.isEmpty());
    key.seek(0);
    EXPECT_EQ(key.readAll(), secret);
    EXPECT_FALSE(again.errors.contains(secret.trimmed())) << "the secret key was printed";
}

TEST_F(ReleaseSignerTest, TheFeedItWritesIsOneTheUpdaterInstallsFromAndOnlyForThatBuild)
{
    const QByteArray publicKey = sign({QStringLiteral("generate"), path("release.key")}).output.trimmed();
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
    const auto read = UpdateFeed::newestUpdate(feed.output, feedUrl, QStringLiteral("x86_64"), 19);
    const auto* found = std::get_if<std::optional<UpdateItem>>(&read);
    ASSERT_TRUE(found && *found) << feed.output.toStdString();
    const UpdateItem& item = **found;
    EXPECT_EQ(item.displayVersion, QStringLiteral("2.0"));
    EXPECT_EQ(item.build, 20);
    EXPECT_EQ(item.archiveLength, QFileInfo(path("murlowe-2.0-x86_64.tar.xz")).size());
    EXPECT_EQ(item.archiveUrl,
              QUrl(QStringLiteral("https://updates.example/murlowe/murlowe-2.0-x86_64.tar.xz")));
    const QByteArray key = *UpdateSignature::decodePublicKey(QString::fromLatin1(publicKey));
    EXPECT_TRUE(UpdateSignature::verifyFile(path("murlowe-2.0-x86_64.tar.xz"), 20, QStringLiteral("x86_64"),
                                            item.signature, key));
    EXPECT_FALSE(UpdateSignature::verifyFile(path("murlowe-2.0-x86_64.tar.xz"), 21, QStringLiteral("x86_64"),
                                             item.signature, key));

    // A build checking another key could never install what this key signs: nothing is written.
    const QByteArray otherKey = sign({QStringLiteral("generate"), path("other.key")}).output.trimmed();
    const SignerRun mismatched =
        sign(feedArguments + QStringList{QStringLiteral("--public-key"), QString::fromLatin1(otherKey)});
    EXPECT_NE(mismatched.exitCode, 0);
    EXPECT_TRUE(mismatched.output.isEmpty());
    EXPECT_TRUE(mismatched.errors.contains("not the one of --public-key")) << mismatched.errors.toStdString();
}

} // namespace
