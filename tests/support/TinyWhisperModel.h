#pragma once

#include "tests/support/GeneratedModelFile.h"

#include <QString>

// A speech model in the ggml file format whisper.cpp reads (magic, hyperparameters, mel filters,
// vocabulary, tensors) with tiny dimensions: it loads in milliseconds and one whisper_full window
// takes a fraction of a second on one thread.
//
// It is multilingual (51865 tokens: 99 language tokens, task and timestamp tokens), so language
// selection and detection work. Its text vocabulary holds all 256 bytes, common English and
// Russian words and filler pieces of Latin and Cyrillic letters, so any UTF-8 prompt tokenizes.
namespace TinyWhisperModel {

inline constexpr int kVocabularySize = 51865;
inline constexpr int kLanguageCount = 99;
inline constexpr int kTextContext = 448;
inline constexpr int kAudioContext = 1500;
inline constexpr int kMelBands = 80;

enum class Speech {
    // Random weights throughout. The decoder never produces end-of-text and fails the quality
    // checks, so callers of whisper_full must cap the output (max_tokens with no_timestamps or
    // single_segment) and set temperature_inc to 0: with the default fallback one call on a few
    // seconds of audio takes tens of seconds. The text is deterministic for given audio and
    // parameters, meaningless, and may end inside a multi-byte character.
    Babble,
    // Random encoder, but the decoder is wired to ignore the audio and the prompt: it detects
    // English and says kScriptedText once per 30-second window, then ends, confidently enough
    // (token probabilities ≈ 1) to pass the quality checks, so default parameters finish at once.
    // With timestamps the segment spans 0.00–1.00 s of its window.
    Scripted,
};
inline constexpr const char* kScriptedText = " Hello world.";

// The cached model file in TestEnvironment::fixtureCache(), written on first use.
QString path(Speech speech = Speech::Babble);

// Writes the model to `filePath` (atomically); false when the file cannot be written.
bool write(const QString& filePath, Speech speech = Speech::Babble);

// Puts a copy of the cached model at `filePath` (a ModelLocations' whisperCppFile()), making its
// folder; false when it cannot.
bool install(const QString& filePath, Speech speech = Speech::Scripted);

using Damage = ModelDamage;

// Writes a model that whisper.cpp must refuse to load. whisper.cpp does not check its reads, so
// only these two kinds of damage are safe to feed it: a file cut inside the header or vocabulary
// makes it read lengths it never received.
bool writeDamaged(const QString& filePath, Damage damage);

} // namespace TinyWhisperModel
