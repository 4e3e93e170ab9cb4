#pragma once

#include "tests/support/GeneratedModelFile.h"

#include <QString>

// A speech model in the ggml file format whisper.cpp reads (magic, hyperparameters, mel filters,
// vocabulary, tensors) with random weights and tiny dimensions: it loads in milliseconds and one
// whisper_full window takes a fraction of a second on one thread.
//
// It is multilingual (51865 tokens: 99 language tokens, task and timestamp tokens), so language
// selection and detection work. Its text vocabulary holds all 256 bytes, common English and
// Russian words and filler pieces of Latin and Cyrillic letters, so any UTF-8 prompt tokenizes.
//
// Random weights never produce end-of-text and fail the decoder's quality checks, so callers of
// whisper_full must cap the output (max_tokens with no_timestamps or single_segment) and set
// temperature_inc to 0, or one call re-decodes at every fallback temperature. The decoded text is
// deterministic for given audio and parameters but meaningless, and may end inside a multi-byte
// character.
namespace TinyWhisperModel {

inline constexpr int kVocabularySize = 51865;
inline constexpr int kLanguageCount = 99;
inline constexpr int kTextContext = 448;
inline constexpr int kAudioContext = 1500;
inline constexpr int kMelBands = 80;

// The cached model file in TestEnvironment::fixtureCache(), written on first use.
QString path();

// Writes the model to `filePath` (atomically); false when the file cannot be written.
bool write(const QString& filePath);

using Damage = ModelDamage;

// Writes a model that whisper.cpp must refuse to load. whisper.cpp does not check its reads, so
// only these two kinds of damage are safe to feed it: a file cut inside the header or vocabulary
// makes it read lengths it never received.
bool writeDamaged(const QString& filePath, Damage damage);

} // namespace TinyWhisperModel
