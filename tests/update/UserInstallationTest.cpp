#include "Murlowe/update/UserInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A user's home with releases unpacked in it, installed as "murlowe --install" does.
class UserInstallationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        writeFile(path("icon.png"), "\x89PNG stand-in", kPlain);
    }

    QString path(const QString& relative) const { return m_home.filePath(relative); }
    QString root() const { return path(QStringLiteral(".local/lib/murlowe")); }

    // An unpacked release of `build`: its program and one library.
    QString unpack(qint64 build)
    {
        const QString folder = path(QStringLiteral("Downloads/murlowe-%1").arg(build));
        writeFile(folder + QStringLiteral("/bin/murlowe"),
                  "#!/bin/sh\necho " + QByteArray::number(build) + '\n', kExecutable);
        writeFile(folder + QStringLiteral("/lib/libpart.so.1"), "build " + QByteArray::number(build), kPlain);
        return folder + QStringLiteral("/bin/murlowe");
    }

    UserInstallation installation(const QString& program, qint64 build) const
    {
        DesktopIntegration::Settings desktop;
        desktop.schemes = {QStringLiteral("murlowe")};
        desktop.iconFile = path(QStringLiteral("icon.png"));
        desktop.dataHome = path(QStringLiteral(".local/share"));
        desktop.configHome = path(QStringLiteral(".config"));
        return UserInstallation({program, build, root(), path(QStringLiteral(".local/bin")),
                                 QStringLiteral("/usr/bin:") + path(QStringLiteral(".local/bin")), desktop});
    }

    std::optional<QString> install(const QString& program, qint64 build)
    {
        QTextStream report(&m_report);
        return installation(program, build).run(report);
    }

    QStringList builds() const
    {
        return QDir(root() + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString current() const { return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget(); }

    QTemporaryDir m_home;
    QString m_report;
};

TEST_F(UserInstallationTest, EachReleaseGoesBesideTheOthersAndTheEntriesStartCurrent)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    ASSERT_EQ(install(unpack(8), 8), std::nullopt) << m_report.toStdString();

    EXPECT_EQ(builds(), (QStringList{"7", "8"}));
    EXPECT_EQ(current(), root() + QStringLiteral("/versions/8"));
    const QFileInfo program(root() + QStringLiteral("/versions/8/bin/murlowe"));
    EXPECT_TRUE(program.isExecutable());
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/versions/8/lib/libpart.so.1")).isExecutable());
    EXPECT_TRUE(QDir(root() + QStringLiteral("/staging")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    const QString started = root() + QStringLiteral("/current/bin/murlowe");
    EXPECT_EQ(QFileInfo(path(QStringLiteral(".local/bin/murlowe"))).symLinkTarget(), started);
    QFile entry(path(QStringLiteral(".local/share/applications/murlowe.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=" + started.toUtf8() + " %u"));
    EXPECT_TRUE(
        QFileInfo::exists(path(QStringLiteral(".local/share/icons/hicolor/512x512/apps/murlowe.png"))));
}

TEST_F(UserInstallationTest, TheSameBuildAgainOrFromItsInstalledCopyCopiesNothing)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);
    const QDateTime copied = QFileInfo(root() + QStringLiteral("/versions/7/bin/murlowe")).lastModified();
    m_report.clear();
    EXPECT_EQ(install(unpack(7), 7), std::nullopt);
    EXPECT_EQ(install(root() + QStringLiteral("/versions/7/bin/murlowe"), 7), std::nullopt);
    EXPECT_EQ(m_report.count(QStringLiteral("installed already")), 2) << m_report.toStdString();
    EXPECT_EQ(builds(), QStringList{"7"});
    EXPECT_EQ(QFileInfo(root() + QStringLiteral("/versions/7/bin/murlowe")).lastModified(), copied);
}

TEST_F(UserInstallationTest, WhatCannotBeInstalledLeavesTheInstallationAsItWas)
{
    ASSERT_EQ(install(unpack(7), 7), std::nullopt);

    // Not the program of an unpacked release, as a package manager installs it.
    writeFile(path("usr/lib/murlowe/murlowe"), "#!/bin/sh\n", kExecutable);
    EXPECT_NE(install(path("usr/lib/murlowe/murlowe"), 8), std::nullopt);

    // A release holding a link.
    const QString linking = unpack(9);
    QFile::link(QStringLiteral("/etc/passwd"),
                QFileInfo(linking).absolutePath() + QStringLiteral("/../lib/leak"));
    EXPECT_NE(install(linking, 9), std::nullopt);

    // A program of the user's own where the launcher goes is kept, and nothing is installed.
    QFile::remove(path(QStringLiteral(".local/bin/murlowe")));
    writeFile(path(QStringLiteral(".local/bin/murlowe")), "mine", kExecutable);
    const std::optional<QString> failure = install(unpack(10), 10);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_TRUE(failure->contains(QStringLiteral("is not a link"))) << failure->toStdString();
    QFile mine(path(QStringLiteral(".local/bin/murlowe")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");

    EXPECT_EQ(builds(), QStringList{"7"});
    EXPECT_EQ(current(), root() + QStringLiteral("/versions/7"));
    EXPECT_TRUE(QDir(root() + QStringLiteral("/staging")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

} // namespace
