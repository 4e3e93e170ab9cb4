/*
 * Splits a token list into the parallel arrays that GGUF metadata holds, then sets them on the
 * caller's context together with the special ids and the chat template. A token's id is its
 * position in the list, so the special ids must index into that same order.
 */
#include "tests/support/GgufVocabulary.h"

#include <gguf.h>

namespace GgufVocabulary {

void write(gguf_context* gguf, const std::vector<Token>& tokens, const SpecialTokens& special)
{
    std::vector<const char*> texts;
    std::vector<float> scores;
    std::vector<std::int32_t> types;
    for (const Token& token : tokens) {
        // Borrowed pointers: `tokens` has to stay unchanged until gguf_set_arr_str() has copied
        // the strings.
        texts.push_back(token.text.c_str());
        scores.push_back(token.score);
        types.push_back(token.type);
    }
    gguf_set_val_str(gguf, "tokenizer.ggml.model", "llama");
    gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
    gguf_set_arr_data(gguf, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    gguf_set_val_u32(gguf, "tokenizer.ggml.unknown_token_id", special.unknown);
    gguf_set_val_u32(gguf, "tokenizer.ggml.bos_token_id", special.begin);
    gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", special.end);
    gguf_set_val_u32(gguf, "tokenizer.ggml.eot_token_id", special.endOfTurn);
    gguf_set_val_bool(gguf, "tokenizer.ggml.add_bos_token", special.addBegin);
    gguf_set_val_str(gguf, "tokenizer.chat_template", kChatTemplate);
}

} // namespace GgufVocabulary
