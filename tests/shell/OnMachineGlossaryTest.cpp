#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/shell/StoreLocalGlossary.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Without an account service the demo client keeps the glossary in the user's own store. What
// the outbox sent there is the account's glossary, and a start of the program must find it again.
namespace {

constexpr int kWaitMs = 10'000;

// The glossary as one start of the program builds it, on the files of `folder`.
struct GlossaryRun {
    GlossaryRun(const QTemporaryDir& folder, SecretStore& secrets, Scheduler& scheduler)
        : store(folder.filePath(QStringLiteral("glossary.json"))),
          api(std::make_shared<MockAPIClient>(local, secrets, scheduler)),
          manager(store,
                  std::make_unique<GlossaryOutbox>(folder.filePath(QStringLiteral("glossary_outbox.json"))),
                  api, [] { return std::unique_ptr<NetworkPathSource>(); })
    {
    }

    QStringList terms() const
    {
        QStringList result;
        for (const GlossaryEntry& entry : manager.entries())
            result.append(entry.term + QLatin1Char('[') + entry.variants.join(QLatin1Char(',')) +
                          QLatin1Char(']'));
        return result;
    }

    GlossaryStore store;
    StoreLocalGlossary local{store};
    std::shared_ptr<MockAPIClient> api;
    GlossaryManager manager;
};

class OnMachineGlossaryTest : public testing::Test {
protected:
    // The demo answers after its pause; the manager takes each answer on a later turn of the loop.
    bool settles(const QFuture<void>& future)
    {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(MockAPIClient::kPauseSeconds);
                return future.isFinished();
            },
            kWaitMs);
    }

    QByteArray fileTerms() const
    {
        QFile file(folder.filePath(QStringLiteral("glossary.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList terms;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            terms.append(entry[QLatin1String("term")].toString().toUtf8());
        return terms.join(',');
    }

    QTemporaryDir folder;
    MemorySecrets secrets;
    ManualScheduler scheduler;
};

TEST_F(OnMachineGlossaryTest, WhatWentOutIsThereAgainAfterARestartAndItsRefresh)
{
    const QStringList expected{"Terraform[terra form]", "Kubernetes[]"};
    {
        GlossaryRun first(folder, secrets, scheduler);
        first.manager.addTerm(QStringLiteral("Kubernetes"));
        first.manager.addVariant(QStringLiteral("Terraform"), QStringLiteral("terra form"));
        ASSERT_TRUE(settles(first.manager.flush()));
        ASSERT_EQ(first.terms(), expected);
        for (const GlossaryEntry& entry : first.manager.entries())
            EXPECT_FALSE(GlossaryStore::isLocalId(entry.id)) << "the demo's answer gives the term its id";
    }

    GlossaryRun second(folder, secrets, scheduler);
    EXPECT_EQ(second.terms(), expected);
    ASSERT_TRUE(settles(second.manager.refreshFromServer()));
    ASSERT_EQ(second.terms(), expected);
    EXPECT_EQ(fileTerms(), "Terraform,Kubernetes");

    // Later changes reach the same store through the demo under the ids it gave.
    second.manager.deleteTerm(second.manager.entries().at(1).id);
    second.manager.removeVariant(second.manager.entries().at(0).id, QStringLiteral("terra form"));
    ASSERT_TRUE(settles(second.manager.flush()));
    GlossaryRun third(folder, secrets, scheduler);
    EXPECT_EQ(third.terms(), QStringList{"Terraform[]"});
}

// The demo answers the creation from the same store the user just deleted the term from.
TEST_F(OnMachineGlossaryTest, ATermDeletedWhileItsCreationIsAnsweredStaysDeleted)
{
    {
        GlossaryRun run(folder, secrets, scheduler);
        const auto added = run.manager.addTerm(QStringLiteral("Kubernetes"));
        ASSERT_TRUE(added);
        QFuture<void> flushed = run.manager.flush();
        ASSERT_TRUE(run.manager.isFlushing()) << "the creation is on its way";
        run.manager.deleteTerm(added->entry.id);
        ASSERT_TRUE(settles(flushed));
        ASSERT_TRUE(settles(run.manager.flush()));
        EXPECT_EQ(run.terms(), QStringList());
        EXPECT_EQ(fileTerms(), "");
    }
    GlossaryRun next(folder, secrets, scheduler);
    EXPECT_EQ(next.terms(), QStringList());
}

TEST_F(OnMachineGlossaryTest, AVariantRemovedWhileItsAddIsAnsweredStaysRemoved)
{
    GlossaryRun run(folder, secrets, scheduler);
    const auto added = run.manager.addVariant(QStringLiteral("Helm"), QStringLiteral("хелм"));
    ASSERT_TRUE(added);
    QFuture<void> flushed = run.manager.flush();
    run.manager.removeVariant(added->entry.id, QStringLiteral("хелм"));
    scheduler.advance(MockAPIClient::kPauseSeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GlossaryStore::isLocalId(run.manager.entries().value(0).id); },
                                kWaitMs))
        << "the add is answered";
    EXPECT_EQ(run.terms(), QStringList{"Helm[]"}) << "while the removal is on its way";
    ASSERT_TRUE(settles(flushed));
    EXPECT_EQ(run.terms(), QStringList{"Helm[]"});
}

} // namespace
