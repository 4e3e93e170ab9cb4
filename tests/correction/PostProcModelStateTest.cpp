/*
 * Checks how PostProcModelState derives its download flag and progress from the current phase, and
 * that each set() sends phaseChanged.
 */
#include "Murlowe/correction/PostProcModelState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Phase = PostProcModelState::Phase;

TEST(PostProcModelStateTest, ReportsDownloadingAndProgressPerPhase)
{
    PostProcModelState state;
    EXPECT_EQ(state.phase(), Phase::idle());
    EXPECT_FALSE(state.isDownloading());
    EXPECT_EQ(state.progress(), 0.0);

    const struct {
        Phase phase;
        bool downloading;
        double progress;
    } cases[] = {
        {Phase::downloading(0.42), true, 0.42}, {Phase::preparing(), true, 1.0},
        {Phase::ready(), false, 0.0},           {Phase::failed(), false, 0.0},
        {Phase::unsupported(), false, 0.0},     {Phase::idle(), false, 0.0},
    };
    // One state object goes through all the phases, so a value left over from the phase before
    // would show: after preparing gives 1.0, ready must bring progress back to 0.
    for (const auto& item : cases) {
        state.set(item.phase);
        EXPECT_EQ(state.isDownloading(), item.downloading);
        EXPECT_DOUBLE_EQ(state.progress(), item.progress);
    }
}

TEST(PostProcModelStateTest, NotifiesEverySetEvenWithoutChange)
{
    PostProcModelState state;
    QSignalSpy spy(&state, &PostProcModelState::phaseChanged);
    state.set(Phase::ready());
    state.set(Phase::ready());
    ASSERT_EQ(spy.count(), 2);
    // The signal has to carry the phase as its first argument, readable as a Phase value.
    EXPECT_EQ(spy.at(1).at(0).value<Phase>(), Phase::ready());
}

} // namespace
