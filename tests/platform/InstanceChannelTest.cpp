/*
 * Plays several launches inside one process to check that a path has one listener at a time, that
 * a later launch's arguments reach it, and that its process id can be asked for.
 */
#include "Murlowe/platform/InstanceChannel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

TEST(InstanceChannel, HandsTheArgumentsOfASecondLaunchToTheRunningInstance)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("instance"));
    EXPECT_FALSE(InstanceChannel::handOver({QStringLiteral("x")}, path, 200)) << "nobody listens yet";

    InstanceChannel running(path);
    ASSERT_TRUE(running.listen());
    InstanceChannel second(path);
    EXPECT_FALSE(second.listen()) << "a live instance keeps the socket";

    QSignalSpy received(&running, &InstanceChannel::argumentsReceived);
    // The escaped space and the non-ASCII letter must arrive as they were sent.
    const QStringList arguments{QStringLiteral("murlowe://oauth/yandex?code=a%20b&state=s"),
                                QStringLiteral("é")};
    // The second launch blocks on the socket, so it runs on another thread while this one serves.
    QFuture<bool> delivered = QtConcurrent::run([&] { return InstanceChannel::handOver(arguments, path); });
    // The wait runs this thread's event loop, which the running channel needs to serve the
    // connection. Asking for delivered.result() first would block that loop.
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), arguments);
    EXPECT_TRUE(delivered.result());
}

TEST(InstanceChannel, TakesOverTheSocketOfAnInstanceThatDied)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("instance"));
    {
        // The inner scope destroys this channel before the next one listens on the same path.
        InstanceChannel dead(path);
        ASSERT_TRUE(dead.listen());
    }
    InstanceChannel next(path);
    EXPECT_TRUE(next.listen());
}

TEST(InstanceChannel, NamesTheProcessThatHoldsIt)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("instance"));
    EXPECT_EQ(InstanceChannel::holder(path), std::nullopt) << "nobody listens yet";
    InstanceChannel running(path);
    ASSERT_TRUE(running.listen());
    // The listener lives in this process, so the id is the test's own.
    EXPECT_EQ(InstanceChannel::holder(path), QCoreApplication::applicationPid());
}
