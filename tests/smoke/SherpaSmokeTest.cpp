/*
 * Checks the sherpa-onnx C library against what the engines rely on: its exact release, the
 * decoding of a tiny generated transducer model, and the way it fails on damaged models. A model
 * folder becomes a TransducerConfig, from which a recognizer is created, then a stream, then a
 * result, each held by a smart pointer with the matching destroy function. The good model is
 * decoded in this process, while damaged ones are loaded in a child process whose exit code tells
 * the outcome.
 */
#include "Murlowe/engines/SherpaOnnxCApi.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyTransducerModel.h"

#include <QDir>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The library's objects must go back through its own destroy functions, so each handle type gets
// its own deleter. unique_ptr does not call a deleter for a null handle, so a failed create needs
// no special care.
struct RecognizerDeleter {
    void operator()(const SherpaOnnxOfflineRecognizer* recognizer) const
    {
        SherpaOnnxDestroyOfflineRecognizer(recognizer);
    }
};
struct StreamDeleter {
    void operator()(const SherpaOnnxOfflineStream* stream) const { SherpaOnnxDestroyOfflineStream(stream); }
};
struct ResultDeleter {
    void operator()(const SherpaOnnxOfflineRecognizerResult* result) const
    {
        SherpaOnnxDestroyOfflineRecognizerResult(result);
    }
};
using Recognizer = std::unique_ptr<const SherpaOnnxOfflineRecognizer, RecognizerDeleter>;
using Stream = std::unique_ptr<const SherpaOnnxOfflineStream, StreamDeleter>;
using Result = std::unique_ptr<const SherpaOnnxOfflineRecognizerResult, ResultDeleter>;

// The configuration keeps pointers into these strings, so they live as long as it does.
class TransducerConfig {
public:
    // Fills the strings first and takes their pointers afterwards. Assigning to one of the strings
    // later could leave the configuration with a dangling pointer.
    explicit TransducerConfig(const QString& folder)
    {
        const QDir dir(folder);
        const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toUtf8(); };
        m_encoder = path(TinyTransducerModel::kEncoderFile);
        m_decoder = path(TinyTransducerModel::kDecoderFile);
        m_joiner = path(TinyTransducerModel::kJoinerFile);
        m_tokens = path(TinyTransducerModel::kTokensFile);

        m_config.feat_config.sample_rate = TinyTransducerModel::kSampleRate;
        m_config.feat_config.feature_dim = TinyTransducerModel::kFeatureDim;
        m_config.model_config.transducer.encoder = m_encoder.constData();
        m_config.model_config.transducer.decoder = m_decoder.constData();
        m_config.model_config.transducer.joiner = m_joiner.constData();
        m_config.model_config.tokens = m_tokens.constData();
        m_config.model_config.num_threads = 2;
        m_config.model_config.provider = "cpu";
        m_config.model_config.model_type = "nemo_transducer";
        m_config.decoding_method = "greedy_search";
    }

    const SherpaOnnxOfflineRecognizerConfig* get() const { return &m_config; }

private:
    QByteArray m_encoder;
    QByteArray m_decoder;
    QByteArray m_joiner;
    QByteArray m_tokens;
    // The braces zero every field, so whatever the constructor does not set reaches the library as
    // 0 or null rather than as garbage.
    SherpaOnnxOfflineRecognizerConfig m_config{};
};

std::vector<float> toneOfOneSecond()
{
    // As many samples as the sample rate make one second at any rate, and the 440 Hz tone then
    // fills exactly 440 cycles.
    std::vector<float> samples(TinyTransducerModel::kSampleRate);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) /
                                               TinyTransducerModel::kSampleRate));
    return samples;
}

} // namespace

TEST(SherpaSmoke, LibraryIsThePinnedRelease)
{
    EXPECT_STREQ(SherpaOnnxGetVersionStr(), "1.13.4");
    EXPECT_STREQ(SherpaOnnxGetGitSha1(), "14280725");
    EXPECT_STRNE(SherpaOnnxGetGitDate(), "");
}

TEST(SherpaSmoke, TinyTransducerDecodesItsFixedText)
{
    MURLOWE_REQUIRE(TinyTransducerModel::missingGenerator());
    QString error;
    const QString folder = TinyTransducerModel::folder(TinyTransducerModel::Variant::Complete, &error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();

    const TransducerConfig config(folder);
    // Locals are destroyed in reverse order, so the result goes first, then the stream, then the
    // recognizer that made it, and the configuration last. Keep the declarations in this order.
    const Recognizer recognizer(SherpaOnnxCreateOfflineRecognizer(config.get()));
    ASSERT_NE(recognizer, nullptr);
    const Stream stream(SherpaOnnxCreateOfflineStream(recognizer.get()));
    ASSERT_NE(stream, nullptr);

    const std::vector<float> samples = toneOfOneSecond();
    SherpaOnnxAcceptWaveformOffline(stream.get(), TinyTransducerModel::kSampleRate, samples.data(),
                                    static_cast<int32_t>(samples.size()));
    // Decoding works on the samples accepted so far and leaves its outcome in the stream, so it
    // has to come after the waveform and before the result is fetched.
    SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());
    const Result result(SherpaOnnxGetOfflineStreamResult(stream.get()));
    ASSERT_NE(result, nullptr);

    EXPECT_STREQ(result->text, TinyTransducerModel::kExpectedText);
    // Fields past the text prove the result's layout, not just its first member.
    const int expectedCount = static_cast<int>(std::size(TinyTransducerModel::kExpectedTokens));
    // This must stop the test on a mismatch, because the loop below indexes the token array up to
    // the expected count.
    ASSERT_EQ(result->count, expectedCount);
    ASSERT_NE(result->tokens_arr, nullptr);
    for (int i = 0; i < expectedCount; ++i)
        EXPECT_STREQ(result->tokens_arr[i], TinyTransducerModel::kExpectedTokens[i]) << "token " << i;
    ASSERT_NE(result->timestamps, nullptr);
    EXPECT_EQ(result->timestamps[0], 0.0f);
}

// How each broken model fails is what the engines must guard against, so it is pinned here. Every
// case runs in a child process: the library may end the process, and a throwing constructor leaks.
struct BrokenModel {
    TinyTransducerModel::Variant variant;
    int childExitCode; // 1: no recogniser, 2: a C++ exception, 255: the library's own exit
    const char* name;

    // GoogleTest finds this by argument lookup and prints the name in failure messages instead of
    // the raw bytes of the struct.
    friend void PrintTo(const BrokenModel& model, std::ostream* out) { *out << model.name; }
};

class SherpaBrokenModel : public testing::TestWithParam<BrokenModel> {};

TEST_P(SherpaBrokenModel, FailsTheKnownWay)
{
    MURLOWE_REQUIRE(TinyTransducerModel::missingGenerator());
    QString error;
    const QString folder = TinyTransducerModel::folder(GetParam().variant, &error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();

    // In this style the child runs the test binary afresh instead of going on from a bare fork,
    // which matters once libraries have started threads. The child therefore repeats the steps
    // above and builds its own folder path and configuration.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TransducerConfig config(folder);
    // Runs only in the child. Each path through it ends the process, since returning to the test
    // body would count as a failure to exit.
    const auto create = [&config] {
        try {
            const Recognizer recognizer(SherpaOnnxCreateOfflineRecognizer(config.get()));
            // _Exit skips destructors and exit handlers, so nothing that runs at shutdown can
            // change the code. A model that loads after all gives 0, which no listed variant
            // expects.
            std::_Exit(recognizer ? 0 : 1);
        } catch (const std::exception&) {
            std::_Exit(2);
        }
    };
    EXPECT_EXIT(create(), testing::ExitedWithCode(GetParam().childExitCode), "");
}

// The last argument turns each variant's name into the test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, SherpaBrokenModel,
    testing::Values(BrokenModel{TinyTransducerModel::Variant::MissingJoiner, 1, "MissingJoiner"},
                    BrokenModel{TinyTransducerModel::Variant::CorruptEncoder, 2, "CorruptEncoder"},
                    BrokenModel{TinyTransducerModel::Variant::TruncatedDecoder, 2, "TruncatedDecoder"},
                    BrokenModel{TinyTransducerModel::Variant::TokensWithoutBlank, 255, "TokensWithoutBlank"}),
    [](const testing::TestParamInfo<BrokenModel>& param) { return std::string(param.param.name); });
