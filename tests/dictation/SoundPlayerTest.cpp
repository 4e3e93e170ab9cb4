/*
 * Plays the start and stop sounds and checks them at two ends: the player's own playing state, and
 * a recording of what the sound server puts out. Both tests first require the theme's sound files
 * to be found.
 */
#include "Murlowe/dictation/SoundPlayer.h"

#include "tests/support/SpeakerRecording.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The longest a single wait may take, not the length of a sound: qWaitFor returns as soon as its
// condition holds.
constexpr int kSoundMs = 5000;

// Gives an empty string when both sounds have a file; one without a file is enough for the reason.
QString missingTheme()
{
    if (SoundPlayer::themeFile(QLatin1String(SoundPlayer::kStartSoundName)).isEmpty() ||
        SoundPlayer::themeFile(QLatin1String(SoundPlayer::kStopSoundName)).isEmpty())
        return QStringLiteral("the freedesktop sound theme is not installed");
    return {};
}

TEST(SoundPlayer, TheThemeSoundsPlay)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing()); // the sound server of tools/test-env
    MURLOWE_REQUIRE(missingTheme());

    SoundPlayer sounds;
    sounds.playStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStartSoundName); }, kSoundMs));
    sounds.playPreview(); // the same sound again: restarted, still one player
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStartSoundName); }, kSoundMs));
    sounds.playStop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isPlaying(SoundPlayer::kStopSoundName); }, kSoundMs));
    EXPECT_TRUE(SoundPlayer::themeFile(QStringLiteral("no-such-sound")).isEmpty());
}

struct Played {
    const char* name;
    // A member pointer lets one test body call either method on a player it creates itself.
    void (SoundPlayer::*play)();
};

class SoundReachesTheSoundServer : public testing::TestWithParam<Played> {};

TEST_P(SoundReachesTheSoundServer, AndIsHeardOnItsOutput)
{
    MURLOWE_REQUIRE(SpeakerRecording::missing());
    MURLOWE_REQUIRE(missingTheme());
    SpeakerRecording output;
    // The recording must already be hearing silence before the sound starts: otherwise its
    // beginning could be missed, or earlier noise taken for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.isListeningToSilence(); }, kSoundMs));

    SoundPlayer sounds;
    (sounds.*GetParam().play)();
    EXPECT_TRUE(QTest::qWaitFor([&] { return output.heardSound(); }, kSoundMs))
        << "nothing louder than silence reached the sound server's output";
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundReachesTheSoundServer,
                         testing::Values(Played{"Start", &SoundPlayer::playStart},
                                         Played{"Stop", &SoundPlayer::playStop}),
                         [](const testing::TestParamInfo<Played>& item) {
                             // Becomes the end of the test's name, so it must be unique and hold
                             // only letters, digits or underscores.
                             return std::string(item.param.name);
                         });

} // namespace
