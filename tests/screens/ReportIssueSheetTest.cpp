/*
 * Drives the report sheet from the typed text to the toast that ends an attempt to send it. The
 * fixture logs a RealAPIClient in to a fake HTTP service and hands it to the sheet, so a send
 * travels as a real request whose recorded body the tests read back. Sending is asynchronous: a
 * test starts it, lets settled() run the event loop until the sheet stops sending, then checks the
 * toast, the dialog result and the kept text. The test without a service uses the mock client of
 * ScreensWorld instead, whose pause passes when the manual scheduler is advanced.
 */
#include "Murlowe/screens/ReportIssueSheet.h"

#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/platform/SecretStore.h"
#include "ScreensWorld.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/support/FakeService.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("correct-horse");
// An upper bound in milliseconds: each wait returns as soon as its condition holds, so a passing
// run does not spend it.
constexpr int kWaitMs = 10000;

TEST(ReportMessage, TrimsTheEndsAndCutsWholeCharacters)
{
    // The Unicode space U+2003 is trimmed like the ASCII ones, while the double space and the line
    // break inside the text stay.
    EXPECT_EQ(ReportIssueSheet::message(QStringLiteral(" \n\t keep  inner\nspaces \u2003\n")),
              QStringLiteral("keep  inner\nspaces"));
    EXPECT_EQ(ReportIssueSheet::message(QStringLiteral("   ")), QString());
    EXPECT_EQ(ReportIssueSheet::message(QString(5000, QLatin1Char('a'))).size(), 4000);
    // Trimming has to come before cutting. Here it leaves 4000 b's and " c", 4002 characters, and
    // the cut leaves exactly the b's; cutting first would count the two leading spaces and end
    // with 3998.
    EXPECT_EQ(ReportIssueSheet::message(QStringLiteral("  ") + QString(4000, QLatin1Char('b')) +
                                        QStringLiteral(" c")),
              QString(4000, QLatin1Char('b')));
    // The limit counts characters as a reader sees them. One thumb with its skin tone is two code
    // points and four UTF-16 units, so a limit of 2 keeps eight units and never splits a pair.
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
    EXPECT_EQ(ReportIssueSheet::message(thumbs.repeated(3), 2), thumbs.repeated(2));
    EXPECT_EQ(ReportIssueSheet::message(QStringLiteral("e\u0301e\u0301e\u0301"), 2),
              QStringLiteral("e\u0301e\u0301"));
}

// Without an account service the report has nowhere to go: the sheet says so and keeps the text,
// so it can go to support some other way.
TEST(ReportWithoutAService, TheSheetSaysItWasNotSentAndStaysOpen)
{
    ScreensWorld world; // its client is the one of the account on this computer
    ReportIssueSheet sheet({world.toasts, [&world] { return world.api; }});
    sheet.show();
    sheet.setText(QStringLiteral("the text was pasted twice"));
    sheet.send();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The mock client's pause runs on the manual scheduler, so time has to be moved on at
            // each poll or the send would not finish.
            world.scheduler.advance(MockAPIClient::kPauseSeconds);
            return !sheet.isSending();
        },
        kWaitMs));
    ASSERT_TRUE(world.toasts.current());
    EXPECT_EQ(world.toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(world.toasts.current()->message, L(QStringLiteral("report.not_sent_no_service")));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.text(), QStringLiteral("the text was pasted twice"));
}

class ReportIssueSheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(AccountTest::missingKeyring());
        ASSERT_TRUE(fake.start());
        // Set before the client is made, so the client finds the fake service whenever it reads
        // the address. It also replaces the closed port that the ScreensWorld constructor put
        // there when the fixture was created.
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(kEmail, kPassword, QStringLiteral("Ann"));
        // The system store outlives the process, so tokens left by an earlier run are removed
        // before the login.
        TokenStore::clearTokens(SecretStore::system());
        RealAPIClient::Options options;
        options.uptimeSeconds = [] { return 100.0; };
        options.activeEngineName = [] { return QStringLiteral("whispercpp"); };
        client = std::make_shared<RealAPIClient>(SecretStore::system(), world->defaults, options);
        ASSERT_FALSE(AccountTest::errorOf(client->login(kEmail, kPassword)));
        // The sheet gets a function that returns the client, not the client itself, and the
        // function reads the fixture's member at the moment it is called.
        sheet = std::make_unique<ReportIssueSheet>(ReportIssueSheet::Services{
            world->toasts, [this] { return std::shared_ptr<APIClientProtocol>(client); }});
        sheet->show();
        // This is the value the report is expected to carry as "inputModel": "ru".
        Whisper::setLanguage(SpeechLanguage::Ru);
    }

    void TearDown() override
    {
        // The sheet goes first because its client function captures this fixture. The tokens are
        // cleared last, once no client is left to write them again.
        sheet.reset();
        client.reset();
        TokenStore::clearTokens(SecretStore::system());
        qunsetenv("MURLOWE_API_BASE");
    }

    QList<RecordedRequest> reports() const { return fake.requests("POST", "/api/v1/reports"); }

    bool settled() const
    {
        // Waiting this way keeps the event loop running, which the network reply needs to arrive.
        // The result is false on a timeout, so callers assert it.
        return QTest::qWaitFor([&] { return !sheet->isSending(); }, kWaitMs);
    }

    FakeService fake;
    // Declared before the client and the sheet, which are built on its defaults and toasts, so it
    // is destroyed after them.
    std::unique_ptr<ScreensWorld> world = std::make_unique<ScreensWorld>();
    std::shared_ptr<RealAPIClient> client;
    std::unique_ptr<ReportIssueSheet> sheet;
};

TEST_F(ReportIssueSheetTest, OnePressSendsOneReportWithTheTrimmedTextAndClosesTheSheet)
{
    sheet->setText(QStringLiteral("  The text was pasted twice\n in the browser \n"));
    ASSERT_TRUE(sheet->canSend());
    sheet->sendButton()->click();
    // The sending state is set within the click itself, before the event loop turns; that is what
    // makes the second press below detectable.
    EXPECT_TRUE(sheet->isSending());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->send(); // a second press while sending is ignored
    ASSERT_TRUE(settled());

    ASSERT_EQ(reports().size(), 1);
    const QJsonObject body = reports()[0].json();
    EXPECT_EQ(body.value("kind").toString(), QStringLiteral("manual"));
    EXPECT_EQ(body.value("message").toString(), QStringLiteral("The text was pasted twice\n in the browser"));
    EXPECT_EQ(body.value("severity").toString(), QStringLiteral("info"));
    EXPECT_EQ(body.value("inputModel").toString(), QStringLiteral("ru"));
    EXPECT_EQ(body.value("context").toObject(), (QJsonObject{{"source", "help"}}));
    EXPECT_EQ(body.value("engine").toString(), QStringLiteral("whispercpp"));
    // These values depend on the build and the machine, so their presence is checked and not their
    // content.
    EXPECT_TRUE(body.contains("appVersion") && body.contains("osVersion") && body.contains("deviceModel"));
    EXPECT_TRUE(reports()[0].headers.value("authorization").startsWith("Bearer "));

    ASSERT_TRUE(world->toasts.current());
    EXPECT_EQ(world->toasts.current()->kind, Toast::Kind::Success);
    EXPECT_EQ(world->toasts.current()->message, L(QStringLiteral("report.sent_toast")));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(ReportIssueSheetTest, AFailureKeepsTheSheetAndTheTextForAnotherTry)
{
    // The scripted 500 serves the first request; the second send below succeeds and closes the
    // sheet without any new script.
    fake.respond("POST", "/api/v1/reports", 500, R"({"detail":"boom"})");
    sheet->setText(QStringLiteral("crash on start"));
    sheet->send();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(world->toasts.current());
    EXPECT_EQ(world->toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(world->toasts.current()->message, L(QStringLiteral("report.error_toast")));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->text(), QStringLiteral("crash on start"));
    EXPECT_TRUE(sheet->sendButton()->isEnabled());

    sheet->send();
    ASSERT_TRUE(settled());
    EXPECT_EQ(reports().size(), 2);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ReportIssueSheetTest, ALateAnswerAfterCancelStillTellsButLeavesTheSheetAlone)
{
    fake.hold("POST", "/api/v1/reports");
    sheet->setText(QStringLiteral("slow network"));
    sheet->send();
    // Cancelling must happen while the request is at the service. Without this wait the click
    // could come before the request had left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    sheet->cancelButton()->click();
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    sheet->show(); // shown again before the answer arrives: a new presentation

    fake.release("POST", "/api/v1/reports");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(world->toasts.current());
    EXPECT_EQ(world->toasts.current()->kind, Toast::Kind::Success);
    EXPECT_TRUE(sheet->isVisible()) << "the answer belongs to the dismissed presentation";
}

TEST_F(ReportIssueSheetTest, BlankTextCannotBeSent)
{
    // The placeholder goes by the raw text, which is not empty here, while sending goes by the
    // trimmed text, which is.
    sheet->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(sheet->isPlaceholderShown());
    EXPECT_FALSE(sheet->canSend());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    sheet->send();
    EXPECT_FALSE(sheet->isSending());
    // Gives a request that was queued by mistake a chance to go out before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports().isEmpty());
}

} // namespace
