/*
 * Covers the account's profile: the texts derived from its names, how it is read from JSON, and
 * how it is kept in user.json. The User tests work on values in memory, for the derived texts
 * starting from one fixed account. The store tests use a private data home with the test
 * application's identifier, because UserStore::load() compares the identifier in the file with
 * that of the running application and refuses the file when they differ. They also capture the
 * log, since load() returns nothing in several cases that only the log and the files left on disk
 * tell apart.
 */
#include "Murlowe/account/User.h"

#include "Murlowe/account/UserStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

User makeUser()
{
    User user;
    user.displayName = QStringLiteral("Ann");
    user.email = QStringLiteral("ann@example.test");
    user.provider = AuthProvider::Google;
    // Whole seconds in UTC: the time is stored as 2024-03-01T10:15:00Z, and the user read back has
    // to equal the one saved.
    user.memberSince = QDateTime(QDate(2024, 3, 1), QTime(10, 15), Qt::UTC);
    return user;
}

// Starts from the fixed account and replaces just the inputs of initials(), so each call shows
// which source wins: the first and last name, then displayName, then the email.
QString initialsOf(const QString& displayName, std::optional<QString> firstName = {},
                   std::optional<QString> lastName = {},
                   const QString& email = QStringLiteral("ann@example.test"))
{
    User user = makeUser();
    user.displayName = displayName;
    user.firstName = std::move(firstName);
    user.lastName = std::move(lastName);
    user.email = email;
    return user.initials();
}

} // namespace

TEST(User, DerivedTextsFollowTheNames)
{
    User user = makeUser();
    user.firstName = QStringLiteral("  Anna \n");
    EXPECT_EQ(user.profileFullName(), QStringLiteral("Anna"));
    // A name of nothing but white space counts as absent, so the full name is missing and the
    // header falls back to displayName.
    user.firstName = QStringLiteral("  ");
    user.lastName = QStringLiteral("\t");
    EXPECT_EQ(user.profileFullName(), std::nullopt);
    EXPECT_EQ(user.headerTitle(), QStringLiteral("Ann"));
    user.firstName = QStringLiteral("Anna");
    user.lastName = QStringLiteral("Lee");
    // The middle name enters neither the title nor the initials: Anna Maria Lee gives "Anna Lee"
    // and "AL".
    user.middleName = QStringLiteral("Maria");
    EXPECT_EQ(user.headerTitle(), QStringLiteral("Anna Lee"));
    EXPECT_EQ(user.initials(), QStringLiteral("AL"));

    // A displayName gives the initials of its first two words, so this is AM and not AL, and the
    // double space does not count as an empty word.
    EXPECT_EQ(initialsOf(QStringLiteral("anna  maria lee")), QStringLiteral("AM"));
    EXPECT_EQ(initialsOf(QStringLiteral("élodie durand")), QStringLiteral("ÉD"));
    EXPECT_EQ(initialsOf(QStringLiteral("straße")), QStringLiteral("S"));
    // Upper case can be longer than the letter it came from: ß becomes SS, and both letters are
    // kept.
    EXPECT_EQ(initialsOf(QStringLiteral("ßen")), QStringLiteral("SS"));
    // Only a space parts words here; with a tab the text stays one word and gives one initial.
    EXPECT_EQ(initialsOf(QStringLiteral("anna\tlee")), QStringLiteral("A"));
    // An initial is a whole visible character. This emoji consists of several code points held
    // together by a joiner, and taking its first QChar would cut it apart.
    EXPECT_EQ(initialsOf(QStringLiteral("👩‍💻 dev")), QStringLiteral("👩‍💻D"));
    EXPECT_EQ(initialsOf(QString(), {}, {}, QStringLiteral("kate@example.test")), QStringLiteral("K"));
    EXPECT_EQ(initialsOf(QString(), {}, {}, QString()), QString());
}

TEST(User, ReadsDefaultsAndRejectsMistypedValues)
{
    struct Case {
        QByteArray json;
        bool readable;
        bool emailConfirmed;
        bool marketingOptIn;
        AuthProvider provider;
    };
    const QByteArray head = R"("displayName":"Ann","email":"a@x","memberSince":"2024-03-01T10:15:00Z")";
    // Absent and null flags take their defaults, confirmed and not opted in, and a provider text
    // that is not known exactly, such as "Google" with a capital, reads as Email. A value of the
    // wrong type is not forgiven: provider 3, emailConfirmed "yes", or a memberSince that is a
    // number or has fractional seconds makes the whole user unreadable.
    const QList<Case> cases{
        {"{" + head + R"(,"provider":"google"})", true, true, false, AuthProvider::Google},
        {"{" + head + R"(,"provider":"Google","emailConfirmed":null,"marketingOptIn":null})", true, true,
         false, AuthProvider::Email},
        {"{" + head + R"(,"provider":"","emailConfirmed":false,"marketingOptIn":true})", true, false, true,
         AuthProvider::Email},
        {"{" + head + R"(,"provider":"github"})", true, true, false, AuthProvider::Email},
        {"{" + head + R"(,"provider":3})", false, true, false, AuthProvider::Email},
        {"{" + head + R"(,"provider":"email","emailConfirmed":"yes"})", false, true, false,
         AuthProvider::Email},
        {R"({"displayName":"Ann","email":"a@x","provider":"email","memberSince":"2024-03-01T10:15:00.250Z"})",
         false, true, false, AuthProvider::Email},
        {R"({"displayName":"Ann","email":"a@x","provider":"email","memberSince":730000000})", false, true,
         false, AuthProvider::Email},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto user = User::fromJson(QJsonDocument::fromJson(c.json).object());
        ASSERT_EQ(user.has_value(), c.readable);
        // An unreadable row has no user, so its remaining columns are not compared.
        if (!user)
            continue;
        EXPECT_EQ(user->emailConfirmed, c.emailConfirmed);
        EXPECT_EQ(user->marketingOptIn, c.marketingOptIn);
        EXPECT_EQ(user->provider, c.provider);
    }
    Me me;
    me.email = QStringLiteral("a@x");
    me.provider = AuthProvider::Apple;
    me.memberSince = makeUser().memberSince;
    // With neither flag set on Me, the user gets the same defaults as from JSON without them.
    EXPECT_TRUE(User::fromMe(me).emailConfirmed);
    EXPECT_FALSE(User::fromMe(me).marketingOptIn);
}

class UserStoreTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dataHome.isValid()); }
    void writeFile(const QByteArray& bytes)
    {
        // QFile::open() does not create missing folders, so the path has to exist first.
        QDir().mkpath(QFileInfo(UserStore::filePath()).path());
        QFile file(UserStore::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    PrivateHome dataHome{PrivateHome::testApplication};
    LogCapture logLines;
};

TEST_F(UserStoreTest, WritesSortedKeysWithoutAbsentOnesAndReadsThemBack)
{
    EXPECT_EQ(UserStore::load(), std::nullopt);
    EXPECT_TRUE(logLines.lines().isEmpty()) << "no file is no news";
    User user = makeUser();
    user.firstName = QStringLiteral("Anna");
    UserStore::save(user);
    QFile file(UserStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_LT(bytes.indexOf("\"bundleId\""), bytes.indexOf("\"user\""));
    EXPECT_LT(bytes.indexOf("\"displayName\""), bytes.indexOf("\"email\""));
    EXPECT_LT(bytes.indexOf("\"marketingOptIn\""), bytes.indexOf("\"memberSince\""));
    EXPECT_TRUE(bytes.contains("2024-03-01T10:15:00Z"));
    EXPECT_FALSE(bytes.contains("phone"));
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_EQ(UserStore::load(), user);
}

TEST_F(UserStoreTest, RefusesAForeignOrUnreadableFile)
{
    const QByteArray user =
        R"({"displayName":"Ann","email":"a@x","provider":"email","memberSince":"2024-03-01T10:15:00Z"})";
    // The reason for refusing decides what becomes of the file. One with another identifier, or
    // with none, which the log calls nil, is deleted; one that cannot be decoded or has no user is
    // moved aside under a user.json.corrupt- name. Either way user.json is gone afterwards and one
    // line is logged.
    struct Case {
        QByteArray file;
        QString log;
        bool keptAside;
    };
    const QList<Case> cases{
        {R"({"bundleId":"app.other","user":)" + user + "}",
         "Murlowe: user.json bundleId mismatch — stored=app.other, current=app.murlowe.tests. Стираю "
         "профиль, "
         "онбординг с нуля.",
         false},
        {R"({"user":)" + user + "}",
         "Murlowe: user.json bundleId mismatch — stored=nil, current=app.murlowe.tests. Стираю профиль, "
         "онбординг "
         "с нуля.",
         false},
        {"{not json", "Murlowe: user.json decode failed", true},
        {R"({"bundleId":"app.murlowe.tests"})", "Murlowe: user.json decode failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        logLines.clear();
        writeFile(c.file);
        EXPECT_EQ(UserStore::load(), std::nullopt);
        EXPECT_FALSE(QFile::exists(UserStore::filePath()));
        ASSERT_EQ(logLines.lines().size(), 1);
        EXPECT_TRUE(logLines.lines()[0].startsWith(c.log)) << logLines.lines()[0].toStdString();
        const QStringList aside = QDir(QFileInfo(UserStore::filePath()).path())
                                      .entryList({QStringLiteral("user.json.corrupt-*")}, QDir::Files);
        EXPECT_EQ(!aside.isEmpty(), c.keptAside);
        // Cleared so that the next row's check finds only files of its own.
        for (const QString& name : aside)
            QFile::remove(QDir(QFileInfo(UserStore::filePath()).path()).filePath(name));
    }
    writeFile(R"({"bundleId":"app.murlowe.tests","user":)" + user + "}");
    // The file just written matches the test application, so the refusal must come from the
    // emptied identifier of the running one.
    QGuiApplication::setDesktopFileName(QString());
    EXPECT_EQ(UserStore::load(), std::nullopt) << "an application without an identifier owns no profile";
}
