/*
 * Pins down when a notice is current, what replaces or removes it, and when its action runs. Time
 * is simulated: it moves only when a test calls advance on the manual clock handed to the center,
 * so expiry is checked to a hundredth of a second without waiting.
 */
#include "Murlowe/base/ToastCenter.h"

#include "tests/support/ManualScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ToastCenterTest : testing::Test {
    ManualScheduler clock;
    // Declared after the clock it is built on, so it is also destroyed first.
    ToastCenter center{clock};
};

} // namespace

TEST_F(ToastCenterTest, DefaultDurationsPerKind)
{
    struct Case {
        std::function<void()> post;
        double seconds;
    };
    const std::vector<Case> cases{
        {[&] { center.showError("e"); }, 4},
        {[&] { center.showInfo("i"); }, 3},
        {[&] { center.showSuccess("s"); }, 3},
        {[&] { center.showWithAction(Toast::Kind::Info, "a", "Undo", [] {}); }, 6},
    };
    for (const Case& c : cases) {
        c.post();
        // Stops 0.01 s short of the limit, then covers the rest: an error shows at 3.99 s and is
        // gone at 4 s. Each case thus leaves no notice for the next one.
        clock.advance(c.seconds - 0.01);
        EXPECT_TRUE(center.current()) << c.seconds;
        clock.advance(0.01);
        EXPECT_FALSE(center.current()) << c.seconds;
    }
}

TEST_F(ToastCenterTest, ANewNoticeReplacesTheOldAndKeepsItsOwnClock)
{
    center.showError("failed");
    clock.advance(1);
    center.showSuccess("done");
    ASSERT_TRUE(center.current());
    EXPECT_EQ(center.current()->kind, Toast::Kind::Success);
    clock.advance(2.99);
    EXPECT_TRUE(center.current()) << "the error's 4 s timer must not clear its successor";
    clock.advance(0.01);
    EXPECT_FALSE(center.current());
}

TEST_F(ToastCenterTest, SameMessageTwiceIsTwoNoticesAndRestartsTheClock)
{
    center.showInfo("same");
    const QUuid first = center.current()->id;
    clock.advance(2);
    center.showInfo("same");
    EXPECT_NE(center.current()->id, first);
    // Now at 4 s: the first notice would have ended at 3 s, the second, posted at 2 s, lasts until
    // 5 s.
    clock.advance(2);
    EXPECT_TRUE(center.current());
}

TEST_F(ToastCenterTest, ActionRunsOnceAndRemovesTheNotice)
{
    int runs = 0;
    center.showWithAction(Toast::Kind::Success, "learned", "Undo", [&] { ++runs; });
    center.performAction();
    center.performAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(center.current());
    // Running the action must also drop the notice's expiry timer.
    EXPECT_EQ(clock.pendingCount(), 0);

    center.showInfo("plain");
    center.performAction();
    EXPECT_TRUE(center.current()) << "a notice without a button stays";
}

TEST_F(ToastCenterTest, AnActionThatPostsANoticeKeepsIt)
{
    center.showWithAction(Toast::Kind::Success, "learned", "Undo", [&] { center.showInfo("undone"); });
    // The action's own notice must survive the removal of the one that carried the button.
    center.performAction();
    ASSERT_TRUE(center.current());
    EXPECT_EQ(center.current()->message, "undone");
}

TEST_F(ToastCenterTest, DismissAndOddDurations)
{
    QSignalSpy changes(&center, &ToastCenter::currentChanged);
    center.dismiss();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(center.current());

    center.show(Toast::info("forever"), std::numeric_limits<double>::infinity());
    clock.advance(1e9);
    EXPECT_TRUE(center.current());
    center.dismiss();
    EXPECT_FALSE(center.current());

    // A duration below zero counts as already due, while an infinite one never expires.
    center.show(Toast::info("negative"), -1);
    clock.advance(0);
    EXPECT_FALSE(center.current());
}
