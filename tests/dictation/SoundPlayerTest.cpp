#include "Murlowe/dictation/SoundPlayer.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SoundPlayer, TheThemeSoundsPlay)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing()); // the sound server of tools/test-env
    if (SoundPlayer::themeFile(QLatin1String(SoundPlayer::kStartSoundName)).isEmpty())
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    ASSERT_FALSE(SoundPlayer::themeFile(QLatin1String(SoundPlayer::kStopSoundName)).isEmpty());

    SoundPlayer sounds;
    sounds.playStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStartSoundName); }, 5000));
    sounds.playPreview(); // the same sound again: restarted, still one player
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStartSoundName); }, 5000));
    sounds.playStop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStopSoundName); }, 5000));
    EXPECT_TRUE(SoundPlayer::themeFile(QStringLiteral("no-such-sound")).isEmpty());
}

} // namespace
