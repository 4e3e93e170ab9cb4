/*
 * Checks the demo API client without real pauses: its clock is a manual scheduler, so an answer
 * stays pending until a test advances it. Calls that check a password go through checked, because
 * their answer comes from another thread after the pause; the others go through answer. The
 * glossary and the secrets are held by the fixture and handed to the client, so a test can see
 * what a call did to them. The last test looks at the fixed sample data and needs no client.
 */
#include "Murlowe/account/MockAPIClient.h"

#include "AccountTestSupport.h"
#include "Murlowe/account/MockData.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/MemorySecrets.h"

using namespace AccountTest;

namespace {

class MockAPIClientTest : public testing::Test {
protected:
    template <typename T> T answer(QFuture<T> future, double seconds = MockAPIClient::kPauseSeconds)
    {
        // This is checked before the clock moves, so a client that answered at once would fail
        // here. It is EXPECT and not ASSERT because the function returns a value.
        EXPECT_FALSE(future.isFinished()) << "answers come after the pause";
        scheduler.advance(seconds);
        EXPECT_TRUE(future.isFinished());
        return future.result();
    }
    // An e-mail sign-in or sign-up: after the pause its password is checked on a thread of its own.
    template <typename T> QFuture<T> checked(QFuture<T> future)
    {
        EXPECT_FALSE(future.isFinished()) << "answers come after the pause";
        scheduler.advance(MockAPIClient::kPauseSeconds);
        // Moving the clock only brings the call to its password check, so the end still has to be
        // waited for.
        EXPECT_TRUE(settle(future));
        return future;
    }
    ListGlossary glossary;
    MemorySecrets secrets;
    ManualScheduler scheduler;
    // Declared last because it is built on the three members above; it is also destroyed before
    // them.
    MockAPIClient client{glossary, secrets, scheduler};
};

} // namespace

TEST_F(MockAPIClientTest, SignInsMakeFreshDemoTokensAndNames)
{
    const AuthResult login =
        checked(client.login(QStringLiteral("ivan.petrov@example.test"), QStringLiteral("x"))).result();
    EXPECT_EQ(login.user.displayName, QStringLiteral("Ivan Petrov"));
    EXPECT_EQ(login.user.email, QStringLiteral("ivan.petrov@example.test"));
    EXPECT_EQ(login.isNew, false);
    EXPECT_TRUE(login.token.startsWith(QStringLiteral("mock.jwt.")));
    EXPECT_TRUE(login.refreshToken.startsWith(QStringLiteral("mock.refresh.")));
    // The same address and password again, so different tokens can only come from the sign-in
    // itself.
    const AuthResult again =
        checked(client.login(QStringLiteral("ivan.petrov@example.test"), QStringLiteral("x"))).result();
    EXPECT_NE(again.token, login.token);
    EXPECT_NE(again.refreshToken, login.refreshToken);

    EXPECT_EQ(answer(client.googleSignIn("c", "v", "r")).isNew, true);
    EXPECT_EQ(answer(client.yandexSignIn("c")).user.provider, AuthProvider::Yandex);
    EXPECT_EQ(checked(client.registerAccount("a@x", "p", QString())).result().user.displayName, QString());
    EXPECT_EQ(valueOf(client.refreshAccessToken()), QStringLiteral("demo-bearer-value"));

    // Dots, dashes and underscores before the @ part the words, and each word gets a capital. With
    // nothing before the @ the domain gives the name, a part made only of separators stays as it
    // is, and an empty address gives "User".
    const QList<std::pair<QString, QString>> names{{"anna.maria-lee_k@example.test", "Anna Maria Lee K"},
                                                   {"noatsign", "Noatsign"},
                                                   {"", "User"},
                                                   {"@example.test", "Example Test"},
                                                   {"._-@x", "._-"},
                                                   {"user@google.demo", "User"}};
    for (const auto& [email, name] : names)
        EXPECT_EQ(MockAPIClient::nameFor(email), name) << email.toStdString();
}

TEST_F(MockAPIClientTest, ProfileAndGlossaryWorkOnTheMachine)
{
    const Me me = answer(client.me());
    EXPECT_EQ(me.displayName, QStringLiteral("Олег Тальмин"));
    ProfilePatch patch;
    patch.phone = QStringLiteral("+7 900");
    QFuture<Me> updated = client.updateProfile(patch);
    // This is the first of two pauses. The answer call below expects a pending future too, and
    // supplies the second.
    scheduler.advance(MockAPIClient::kPauseSeconds);
    EXPECT_FALSE(updated.isFinished()) << "the update waits twice";
    EXPECT_EQ(answer(updated).phone, QStringLiteral("+7 900"));

    const GlossaryEntry entry =
        answer(client.upsertGlossary(QStringLiteral("Kubernetes"), QStringLiteral("cuber")));
    EXPECT_EQ(answer(client.glossary()), QList<GlossaryEntry>{entry});
    // An unknown id is no failure: the answer is an entry with that id, an empty term and no
    // variants.
    EXPECT_EQ(answer(client.removeVariant(QStringLiteral("missing"), QStringLiteral("v"))),
              (GlossaryEntry{QStringLiteral("missing"), QString(), {}}));
    QFuture<void> deletion = client.deleteGlossary(QStringLiteral("local:1"));
    scheduler.advance(MockAPIClient::kPauseSeconds);
    EXPECT_EQ(glossary.removed, QStringList{QStringLiteral("local:1")});
}

TEST(MockData, SampleFiguresAndEightEntriesNewestFirstStayFixed)
{
    EXPECT_EQ(MockData::stats(), (UserStats{14, 847, 23}));
    const QList<HistoryEntry>& entries = MockData::recentEntries();
    ASSERT_EQ(entries.size(), 8);
    for (qsizetype i = 1; i < entries.size(); ++i)
        EXPECT_GT(entries[i - 1].date, entries[i].date);
    // The last entry is the oldest, so the distance is negative: 2876 minutes, or 172560 seconds.
    EXPECT_EQ(entries.first().date.secsTo(entries.last().date), -(2880 - 4) * 60);
    EXPECT_TRUE(entries[5].text.startsWith(QStringLiteral("Список покупок")));
    // Equal addresses show that both calls return one and the same list, not a list built anew.
    EXPECT_EQ(&MockData::recentEntries(), &entries);
    EXPECT_EQ(MockData::recentEntries().first().id, entries.first().id);
}
