/*
 * Drives the help screen through its widgets, found by object name, and checks what reaches the
 * services of ScreensWorld: opened addresses, update checks, toasts and the signed-in user. Each
 * test calls show() to build a HelpView from those services and then clicks or toggles. The report
 * sheet is a window of its own, so its tests also deal with its deletion, its position and its
 * drawn edge.
 */
#include "Murlowe/screens/ContactRow.h"
#include "Murlowe/screens/FAQRow.h"
#include "Murlowe/screens/LegalLinkRow.h"
#include "ScreensWorld.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HelpViewTest : public testing::Test {
protected:
    // Replaces the view of an earlier call, so references and child pointers taken from that one
    // are dead afterwards. Events are processed once so that the layout and visibility are settled
    // before a test looks.
    HelpView& show(bool showsDiagnostics = false)
    {
        view = std::make_unique<HelpView>(world.helpServices(showsDiagnostics));
        view->resize(720, 900);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // Reads the state from the rows on screen rather than from expandedFAQ(), so it would notice
    // two rows open at once. The names carry the "help.faq." prefix that the ids lack.
    QStringList openQuestions() const
    {
        QStringList open;
        for (FAQRow* row : view->findChildren<FAQRow*>())
            if (row->isVisible() && row->isExpanded())
                open.append(row->objectName());
        return open;
    }

    ScreensWorld world;
    std::unique_ptr<HelpView> view;
};

TEST_F(HelpViewTest, AtMostOneQuestionIsOpen)
{
    HelpView& help = show();
    QStringList ids;
    for (const HelpView::FAQItem& item : HelpView::faqItems())
        ids.append(item.id);
    // The order counts too: it is the order in which the questions are declared.
    EXPECT_EQ(ids, (QStringList{"permissions", "hotkey", "quality", "privacy"}));

    help.toggleFAQ(QStringLiteral("quality"));
    QCoreApplication::processEvents();
    EXPECT_EQ(openQuestions(), QStringList{"help.faq.quality"});
    // Opens the second question by a real click on its header while "quality" is open; the toggle
    // has to close the other row itself. The calls around it go through toggleFAQ, so both ways in
    // are covered.
    QTest::mouseClick(help.findChild<FAQRow*>(QStringLiteral("help.faq.permissions"))->header(),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(openQuestions(), QStringList{"help.faq.permissions"});
    // Toggling the open question closes it and leaves none expanded.
    help.toggleFAQ(QStringLiteral("permissions"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(openQuestions().isEmpty());
    EXPECT_FALSE(help.expandedFAQ());
}

TEST_F(HelpViewTest, DiagnosticsShowOnlyWhenAsked)
{
    for (const bool shown : {false, true})
        EXPECT_EQ(show(shown).hasDebugSection(), shown);
}

TEST_F(HelpViewTest, ContactAndLegalRowsOpenTheirAddresses)
{
    HelpView& help = show();
    help.findChild<ContactRow*>(QStringLiteral("help.contact.email"))->click();
    help.findChild<ContactRow*>(QStringLiteral("help.contact.telegram"))->click();
    for (const char* key : {"help.legal.privacy", "help.legal.terms", "help.legal.offer"})
        help.findChild<LegalLinkRow*>(QString::fromLatin1(key))->click();
    // Stops the test here if an address is missing, since the lines below index into the list. The
    // positions follow the order of the clicks above.
    ASSERT_EQ(world.urls.opened.size(), 5);
    EXPECT_EQ(world.urls.opened[0], QUrl(QStringLiteral("mailto:") + HelpView::supportEmail()));
    EXPECT_EQ(world.urls.opened[1], QUrl(HelpView::supportChatUrl()));
    EXPECT_TRUE(world.urls.opened[2].toString().endsWith(QStringLiteral("/privacy")));
    EXPECT_TRUE(world.urls.opened[3].toString().endsWith(QStringLiteral("/terms")));
    EXPECT_TRUE(world.urls.opened[4].toString().endsWith(QStringLiteral("/offer")));
    EXPECT_EQ(world.urls.opened[4].scheme(), QStringLiteral("https"));

    // Text that is no address is dropped: the count stays at the five from the rows.
    help.openURL(QStringLiteral("not a url at all"));
    EXPECT_EQ(world.urls.opened.size(), 5);

    // Only the rows that leave the program carry the external-link mark; the report opens a sheet.
    const auto mark = [&](const char* name) {
        return help.findChild<ContactRow*>(QString::fromLatin1(name))->markSymbol();
    };
    EXPECT_EQ(mark("help.contact.report"), QStringLiteral("chevron.right"));
    EXPECT_EQ(mark("help.contact.email"), QStringLiteral("arrow.up.right.square"));
    EXPECT_EQ(mark("help.contact.telegram"), QStringLiteral("arrow.up.right.square"));
}

TEST_F(HelpViewTest, TheFooterChecksForUpdatesAndShowsTheVersion)
{
    HelpView& help = show();
    help.findChild<QPushButton*>(QStringLiteral("help.update.check"))->click();
    EXPECT_EQ(world.updates.manualChecks, 1);
    EXPECT_EQ(help.versionText(), QStringLiteral("Version 1.4.2"));
    // A second view with an empty version string shows the fallback "0.1" instead of a bare
    // "Version". It is never shown on screen; the text is ready after construction.
    HelpView::Services services = world.helpServices();
    services.version.clear();
    EXPECT_EQ(HelpView(services).versionText(), QStringLiteral("Version 0.1"));
}

TEST_F(HelpViewTest, EmailDiagnosticsClaimSuccessOnlyWhenSomethingChanged)
{
    HelpView& help = show(true);
    const auto press = [&](const char* key) {
        help.findChild<QPushButton*>(QString::fromLatin1(key))->click();
    };

    // Nobody is signed in here, so there is nothing to confirm: the press must give an Info toast
    // saying so, not a Success one.
    press("help.debug.confirm_email");
    ASSERT_TRUE(world.toasts.current());
    EXPECT_EQ(world.toasts.current()->kind, Toast::Kind::Info);
    EXPECT_EQ(world.toasts.current()->message, L(QStringLiteral("help.debug.no_user")));

    // The sample toasts replace the one before them, so current() is the latest press each time
    // and no dismissal is needed in between.
    press("help.debug.toast_error");
    EXPECT_EQ(world.toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(world.toasts.current()->message, L(QStringLiteral("error.network")));
    press("help.debug.toast_info");
    EXPECT_EQ(world.toasts.current()->message, L(QStringLiteral("error.rate_limit")));
}

TEST_F(HelpViewTest, EmailDiagnosticsMarkTheSignedInUser)
{
    world.saveUser(QStringLiteral("ann@example.test"), false);
    HelpView& help = show(true);
    help.findChild<QPushButton*>(QStringLiteral("help.debug.confirm_email"))->click();
    EXPECT_TRUE(world.session().user()->emailConfirmed);
    EXPECT_EQ(world.toasts.current()->kind, Toast::Kind::Success);
    // Clears the success toast of the first press; otherwise the last check could not tell it from
    // one raised by unconfirming, which is expected to raise none.
    world.toasts.dismiss();
    help.findChild<QPushButton*>(QStringLiteral("help.debug.unconfirm_email"))->click();
    EXPECT_FALSE(world.session().user()->emailConfirmed);
    EXPECT_FALSE(world.toasts.current());
}

TEST_F(HelpViewTest, TheReportRowPresentsAFreshSheetEachTime)
{
    HelpView& help = show();
    help.findChild<ContactRow*>(QStringLiteral("help.contact.report"))->click();
    // A QPointer turns null when the sheet is destroyed, which is what the check after cancelling
    // relies on; a plain pointer would dangle.
    QPointer<ReportIssueSheet> first = help.reportSheet();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->setText(QStringLiteral("draft"));
    first->cancelButton()->click();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // An object released with deleteLater is not reliably deleted by processEvents outside a
    // running event loop, so the deferred deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    help.findChild<ContactRow*>(QStringLiteral("help.contact.report"))->click();
    ASSERT_TRUE(help.reportSheet());
    // The "draft" typed into the first sheet must not come back, and the placeholder shows again
    // because the text is empty.
    EXPECT_TRUE(help.reportSheet()->text().isEmpty());
    EXPECT_TRUE(help.reportSheet()->isPlaceholderShown());
}

TEST_F(HelpViewTest, TheReportSheetIsEdgedAndCentredOnItsWindow)
{
    HelpView& help = show();
    help.findChild<ContactRow*>(QStringLiteral("help.contact.report"))->click();
    ReportIssueSheet* sheet = help.reportSheet();
    ASSERT_TRUE(sheet);
    // The geometry is compared only once the window system has shown the sheet, as it may still be
    // placed before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QPoint offset = sheet->geometry().center() - help.window()->geometry().center();
    // The manhattan length adds the horizontal and vertical distance; 2 pixels leave room for the
    // rounding of centres when sizes are odd or even.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    // Its edge is drawn darker than the sheet's own background, all the way round.
    const QImage picture = sheet->grab().toImage();
    // A point 8 pixels in from the left at half height stands for the plain background. The four
    // points after it are the middles of the sides, away from the corners, and each must be more
    // than 20 darker on the 0 to 255 lightness scale.
    const int inside = picture.pixelColor(8, picture.height() / 2).lightness();
    for (const QPoint edge :
         {QPoint(0, picture.height() / 2), QPoint(picture.width() - 1, picture.height() / 2),
          QPoint(picture.width() / 2, 0), QPoint(picture.width() / 2, picture.height() - 1)})
        EXPECT_LT(picture.pixelColor(edge).lightness(), inside - 20) << edge.x() << "," << edge.y();
    // Closes the sheet before the fixture tears down the view it belongs to.
    sheet->cancelButton()->click();
}

} // namespace
