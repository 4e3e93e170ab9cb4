#pragma once

#include <QString>

// Random-weight models with the shapes and file formats of the models the app downloads, so the
// engines' speed can be measured at real size without fetching anything. Compute does not depend
// on the weight values; the text they produce is meaningless.
//
// - Speech: whisper.cpp's ggml format, the large-v3-turbo shape (32 encoder and 4 decoder layers of
//   width 1280, 128 mel bands, 51866 tokens), q5_0 like the file the build pins (≈0.57 GB).
// - Clean-up: a GGUF of the qwen3 architecture with the 4B shape (36 layers of width 2560, 32 query
//   and 8 key/value heads of 128, feed-forward 9728, 151936 tokens, tied output), quantised the way
//   a Q4_K_M file is: Q4_K, with Q6_K for the embedding and for attn_v / ffn_down on the layers
//   that get more bits (≈2.5 GB). Its vocabulary is a SentencePiece one of up to three letters per
//   piece, built from the clean-up prompt's own words, so the prompt's token count is of the same
//   order as the real tokenizer's.
namespace RealSizeModels {

// $MURLOWE_REALSIZE_MODELS, else "murlowe/realsize-models" in the user's cache folder.
QString folder();
QString speechModelPath();
QString cleanUpModelPath();

// Write the file (atomically) unless it is there already; false with `error` set on failure.
bool writeSpeechModel(const QString& path, QString* error);
bool writeCleanUpModel(const QString& path, QString* error);

} // namespace RealSizeModels
