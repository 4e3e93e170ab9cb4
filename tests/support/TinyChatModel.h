#pragma once

#include "tests/support/GeneratedModelFile.h"

#include <QString>

// A chat model in GGUF (llama architecture, written with ggml's own gguf writer) with random
// weights and tiny dimensions: it loads in milliseconds and decodes hundreds of tokens a second
// on one thread, so tests can run the real llama.cpp paths — loading, chat templates, prompt
// decoding, greedy sampling, token caps, abort callbacks, KV-cache prefix reuse and state files.
//
// Vocabulary (SentencePiece-style, "llama" tokenizer, about a thousand tokens):
//   0 "<unk>", 1 "<s>" (BOS, added by llama_tokenize with add_special), 2 "</s>" (EOS),
//   3 "<|im_start|>", 4 "<|im_end|>" (end of turn) — control tokens;
//   then the 256 byte-fallback tokens "<0x00>"…"<0xFF>";
//   then every ASCII and Cyrillic letter, digit and punctuation mark, and common English and
//   Russian words with their prefixes. Any UTF-8 text tokenizes and detokenizes back unchanged
//   (other scripts and emoji through byte fallback).
// tokenizer.chat_template is a ChatML template, so llama_model_chat_template(model, nullptr) and
// llama_chat_apply_template produce "<|im_start|>role\ncontent<|im_end|>\n" turns.
//
// Generation: the output layer gives control, unknown and byte tokens zero logits while the
// others get random ones, so greedy decoding never produces an end-of-generation token — it runs
// until the caller's token cap — and always yields whole UTF-8 characters. The text is
// deterministic for a given prompt and meaningless. To test a natural stop, bias the end token
// (llama_sampler_init_logit_bias).
namespace TinyChatModel {

inline constexpr int kContextLength = 4096;
inline constexpr int kEndOfTurnToken = 4;

// The cached model file in TestEnvironment::fixtureCache(), written on first use.
QString path();

// Writes the model to `filePath` (atomically); false when the file cannot be written.
bool write(const QString& filePath);

using Damage = ModelDamage;

// Writes a model that llama.cpp must refuse to load.
bool writeDamaged(const QString& filePath, Damage damage);

} // namespace TinyChatModel
