/*
 * Checks how a stored microphone choice becomes a capture device: an exact UID resolves to itself,
 * the word "builtin" finds the internal microphone, and the rest of the cases give nullopt.
 * Parameterised cases share one device list, and a last test shortens it.
 */
#include "Murlowe/dictation/AudioInputDevices.h"

#include <gtest/gtest.h>

namespace {

// The order matters: the monitor and the Yeti precede the built-in input, so picking the first
// entry would fail.
const QList<AudioInputDevice> kDevices{
    {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio"},
    {"alsa_input.usb-Blue_Yeti-00.analog-stereo", "Yeti"},
    {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio"},
};

struct Case {
    const char* uid;
    std::optional<QByteArray> resolved;
};

class ResolveTest : public testing::TestWithParam<Case> {};

TEST_P(ResolveTest, TurnsTheStoredChoiceIntoADevice)
{
    EXPECT_EQ(AudioInputDevices::resolve(QString::fromUtf8(GetParam().uid), kDevices), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ResolveTest,
    testing::Values(
        // the built-in microphone even when an external one is listed first
        Case{"builtin", QByteArray("alsa_input.pci-0000_00_1f.3.analog-stereo")},
        Case{"alsa_input.usb-Blue_Yeti-00.analog-stereo",
             QByteArray("alsa_input.usb-Blue_Yeti-00.analog-stereo")},
        Case{"ALSA_INPUT.USB-Blue_Yeti-00.analog-stereo", std::nullopt},          // UIDs match exactly
        Case{"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", std::nullopt}, // an output's monitor
        Case{"unplugged", std::nullopt}, Case{"", std::nullopt}));

TEST(AudioInputDevices, WithoutABuiltInInputTheSentinelResolvesToNothing)
{
    // The monitor left in the list belongs to the built-in card, yet it must not stand in for the
    // microphone.
    EXPECT_EQ(AudioInputDevices::resolve(QStringLiteral("builtin"), {kDevices[0], kDevices[1]}),
              std::nullopt);
}

} // namespace
