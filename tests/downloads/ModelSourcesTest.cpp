/*
 * Pins the default model downloads to literal URLs, sizes and SHA-256 digests, so a changed
 * default fails here until its row is changed too. It compares option values only; no model file
 * is opened. Each row pairs what ModelDownloader or LLMHost reports with the expected source, and
 * one loop checks them all.
 */
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/downloads/ModelDownloader.h"

#include <gtest/gtest.h>

namespace {

// The files the build fetches by default, as their publishers list them. A change here is a
// change of model, made on purpose.
TEST(ModelSourceDefaults, HoldThePublishedFiles)
{
    // The macro has to expand to a value even in a default build, since this is a plain if.
    // GTEST_SKIP returns from the test, so no row is compared.
    if (MURLOWE_MODEL_SOURCES_CHANGED)
        GTEST_SKIP() << "this build was configured with other model sources or a model server";

    // The long path segment is a commit, not a branch, so the address keeps matching the size and
    // digest pinned with it.
    const QString whisperRepository = QStringLiteral(
        "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/");
    const struct {
        const char* name;
        ModelSource actual;
        // Filled in the order address, size, digest. A size of -1 is compared like any other, so
        // giving that default a real size fails here.
        ModelSource expected;
    } rows[] = {
        {"whisper.cpp file",
         ModelDownloader::Options::defaults().whisperCpp,
         {QUrl(whisperRepository + QStringLiteral("ggml-large-v3-turbo-q5_0.bin")), 574041195,
          "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"}},
        {"multilingual model",
         ModelDownloader::Options::defaults().multilingual,
         {QUrl(whisperRepository + QStringLiteral("ggml-large-v3.bin")), 3095033483,
          "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2"}},
        {"Russian transducer",
         ModelDownloader::Options::defaults().russian,
         {QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"
                              "sherpa-onnx-nemo-transducer-punct-giga-am-v3-russian-2025-12-16.tar.bz2")),
          -1, "f9620a0099019c6afcee26525ef9ed3297fa50dd5691c1902af0c948fc1a470b"}},
        {"clean-up model",
         LLMHost::defaultOptions(QStringLiteral("/data")).model,
         {QUrl(QStringLiteral("https://huggingface.co/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/"
                              "a06e946bb6b655725eafa393f4a9745d460374c9/Qwen3-4B-Instruct-2507-Q4_K_M.gguf")),
          2497281120, "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597"}},
    };
    // EXPECT rather than ASSERT, so one run reports every field that differs.
    for (const auto& row : rows) {
        EXPECT_EQ(row.actual.url, row.expected.url) << row.name;
        EXPECT_EQ(row.actual.size, row.expected.size) << row.name;
        EXPECT_EQ(row.actual.sha256, row.expected.sha256) << row.name;
    }
    EXPECT_FALSE(ModelDownloader::Options::defaults().multilingualIsZipArchive);
}

} // namespace
