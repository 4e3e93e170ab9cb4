#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct gguf_context;

// The vocabulary and chat template of a generated chat model, as llama.cpp reads them from a GGUF
// file: shared by the tiny test model and the benchmarks' model of the real size.
namespace GgufVocabulary {

// Token types as llama.cpp's GGUF vocabularies number them.
enum TokenType : std::int32_t { Normal = 1, Unknown = 2, Control = 3, Byte = 6 };

struct Token {
    std::string text;
    float score;
    TokenType type;
};

struct SpecialTokens {
    std::uint32_t unknown = 0;
    std::uint32_t begin = 1;
    std::uint32_t end = 2;
    std::uint32_t endOfTurn = 2;
    bool addBegin = false;
};

// ChatML turns, as the clean-up model's own template writes them.
inline constexpr const char* kChatTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
    "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% "
    "endif %}";

// Writes the tokens, their special ids and the chat template into `gguf`.
void write(gguf_context* gguf, const std::vector<Token>& tokens, const SpecialTokens& special);

} // namespace GgufVocabulary
