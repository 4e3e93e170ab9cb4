/*
 * Builds a small llama model in memory and hands out its bytes as a cached, a fresh or a damaged
 * file. vocabulary() fixes the tokens and their ids, and build() sizes the embedding and output
 * tensors by them, fills the weights and writes the file. image() keeps the result, so a process
 * builds the model at most once. The metadata and the tensor shapes come from the same constants
 * and have to agree, since the loader checks one against the other.
 */
#include "tests/support/TinyChatModel.h"

#include "tests/support/GeneratedModelFile.h"
#include "tests/support/GgufVocabulary.h"

#include <QFile>
#include <QTemporaryDir>
#include <ggml.h>
#include <gguf.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace TinyChatModel {
namespace {

// Bump when the file's contents change, so stale caches are not reused.
constexpr const char* kCacheName = "tiny-chat-v1.gguf";

// Has to divide evenly by kHeads: 64 / 4 gives each head 16 values.
constexpr int kEmbedding = 64;
constexpr int kHeads = 4;
// Fewer than kHeads, so two query heads share each key and value head.
constexpr int kKeyValueHeads = 2;
constexpr int kLayers = 2;
constexpr int kFeedForward = 128;
// mt19937 gives the same numbers everywhere, but normal_distribution is left to the standard
// library, so another library may yield other weights from the same seed.
constexpr std::uint32_t kRandomSeed = 20261216;

const char* const kWords[] = {
    "the",        "and",     "you",       "that",      "was",   "for",       "are",         "with",
    "his",        "they",    "this",      "have",      "from",  "one",       "had",         "word",
    "but",        "not",     "what",      "all",       "were",  "when",      "your",        "can",
    "said",       "there",   "use",       "each",      "which", "she",       "how",         "their",
    "will",       "other",   "about",     "out",       "many",  "then",      "them",        "these",
    "would",      "write",   "like",      "make",      "thing", "see",       "time",        "could",
    "people",     "hello",   "world",     "meeting",   "today", "tomorrow",  "please",      "thanks",
    "message",    "send",    "email",     "text",      "fix",   "correct",   "sentence",    "is",
    "it",         "to",      "of",        "in",        "a",     "I",         "we",          "be",
    "on",         "at",      "by",        "or",        "an",    "so",        "if",          "no",
    "yes",        "и",       "в",         "не",        "на",    "я",         "что",         "он",
    "с",          "это",     "а",         "как",       "по",    "но",        "они",         "к",
    "у",          "же",      "вы",        "за",        "бы",    "только",    "её",          "мне",
    "было",       "вот",     "от",        "меня",      "ещё",   "нет",       "о",           "из",
    "ему",        "теперь",  "когда",     "даже",      "ну",    "вдруг",     "ли",          "если",
    "уже",        "или",     "ни",        "быть",      "был",   "него",      "до",          "вас",
    "нибудь",     "опять",   "уж",        "вам",       "ведь",  "там",       "потом",       "себя",
    "ничего",     "ей",      "может",     "привет",    "мир",   "встреча",   "сегодня",     "завтра",
    "пожалуйста", "спасибо", "сообщение", "отправить", "текст", "исправить", "предложение", "да",
};

using GgufVocabulary::Token;
using enum GgufVocabulary::TokenType;

// A token's place in the list is its id, so the order matters: "<|im_end|>" has to stay at
// kEndOfTurnToken, which is 4. The five special tokens and the 256 bytes take ids 0 to 260.
std::vector<Token> vocabulary()
{
    std::vector<Token> tokens{{"<unk>", 0.0f, Unknown},
                              {"<s>", 0.0f, Control},
                              {"</s>", 0.0f, Control},
                              {"<|im_start|>", 0.0f, Control},
                              {"<|im_end|>", 0.0f, Control}};
    for (int byte = 0; byte < 256; ++byte) {
        char hex[8] = {};
        std::snprintf(hex, sizeof hex, "<0x%02X>", byte);
        tokens.push_back({hex, 0.0f, Byte});
    }
    std::set<std::string> seen;
    // Skips a text already added, since words such as "the" and "they" share prefixes. The score
    // is minus the token's own id, so the first piece gets -261, and earlier pieces win when the
    // tokenizer picks which neighbours to merge.
    const auto piece = [&](const std::string& text) {
        if (seen.insert(text).second)
            tokens.push_back({text, -float(tokens.size()), Normal});
    };
    const std::string space = "\u2581"; // how SentencePiece spells a space
    piece(space);
    for (char c = '!'; c <= '~'; ++c)
        piece(std::string(1, c));
    for (const QChar c :
         QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя—«»…"))
        piece(QString(c).toStdString());
    // Every prefix of a word is a piece too, because pieces only grow by merging neighbours.
    for (const char* word : kWords) {
        // Cutting a QString counts characters, where cutting UTF-8 bytes could split a Cyrillic
        // letter. Length 1 is the space alone and is in already, so "the" adds the space with t,
        // with th and with the.
        const QString spaced = QString::fromStdString(space) + QString::fromUtf8(word);
        for (qsizetype length = 2; length <= spaced.size(); ++length)
            piece(spaced.left(length).toStdString());
    }
    return tokens;
}

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

struct Image {
    QByteArray bytes;
    // Where the header, keys and tensor list end and the tensor data begins.
    qsizetype metadataSize = 0;
};

// Returns an Image with no bytes when the scratch file cannot be written or read.
Image build()
{
    const std::vector<Token> tokens = vocabulary();
    const std::unique_ptr<gguf_context, GgufDeleter> gguf(gguf_init_empty());
    gguf_context* const g = gguf.get();

    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "tiny chat test model");
    gguf_set_val_u32(g, "llama.context_length", kContextLength);
    gguf_set_val_u32(g, "llama.embedding_length", kEmbedding);
    gguf_set_val_u32(g, "llama.block_count", kLayers);
    gguf_set_val_u32(g, "llama.feed_forward_length", kFeedForward);
    gguf_set_val_u32(g, "llama.attention.head_count", kHeads);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", kKeyValueHeads);
    gguf_set_val_u32(g, "llama.rope.dimension_count", kEmbedding / kHeads);
    gguf_set_val_f32(g, "llama.rope.freq_base", 10000.0f);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);

    GgufVocabulary::write(g, tokens, {.endOfTurn = std::uint32_t(kEndOfTurnToken), .addBegin = true});

    const std::int64_t vocabularySize = std::int64_t(tokens.size());
    // 64 / 4 * 2 = 32: the width of one head times the number of key and value heads.
    const std::int64_t keyValueWidth = kEmbedding / kHeads * kKeyValueHeads;
    struct Shape {
        std::string name;
        // ggml puts the row length first, so attn_k with 64 columns and 32 rows turns 64 values
        // into 32.
        std::int64_t columns, rows; // rows 0: a vector
    };
    std::vector<Shape> shapes{{"token_embd.weight", kEmbedding, vocabularySize},
                              {"output_norm.weight", kEmbedding, 0},
                              {"output.weight", kEmbedding, vocabularySize}};
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        shapes.push_back({prefix + "attn_norm.weight", kEmbedding, 0});
        shapes.push_back({prefix + "attn_q.weight", kEmbedding, kEmbedding});
        shapes.push_back({prefix + "attn_k.weight", kEmbedding, keyValueWidth});
        shapes.push_back({prefix + "attn_v.weight", kEmbedding, keyValueWidth});
        shapes.push_back({prefix + "attn_output.weight", kEmbedding, kEmbedding});
        shapes.push_back({prefix + "ffn_norm.weight", kEmbedding, 0});
        shapes.push_back({prefix + "ffn_gate.weight", kEmbedding, kFeedForward});
        shapes.push_back({prefix + "ffn_up.weight", kEmbedding, kFeedForward});
        shapes.push_back({prefix + "ffn_down.weight", kFeedForward, kEmbedding});
    }

    // An upper bound for the pool, which cannot grow once made. Every element counts as 4 bytes
    // although the matrices use 2, so attn_q reserves 16384 bytes for its 8192; 64 more per tensor
    // leave room for alignment, and max() counts a vector as one row.
    std::size_t dataSize = 0;
    for (const Shape& shape : shapes)
        dataSize += ggml_tensor_overhead() +
                    std::size_t(shape.columns * std::max<std::int64_t>(shape.rows, 1)) * 4 + 64;
    const std::unique_ptr<ggml_context, GgmlDeleter> tensors(ggml_init({dataSize, nullptr, false}));

    // One generator feeds the matrices in list order, so adding or moving a shape changes the
    // weights after it and calls for a new kCacheName.
    std::mt19937 generator(kRandomSeed);
    std::normal_distribution<float> weight(0.0f, 0.2f);
    for (const Shape& shape : shapes) {
        ggml_tensor* tensor = nullptr;
        if (shape.rows == 0) {
            tensor = ggml_new_tensor_1d(tensors.get(), GGML_TYPE_F32, shape.columns);
            auto* values = static_cast<float*>(tensor->data);
            std::fill(values, values + shape.columns, 1.0f);
        } else {
            tensor = ggml_new_tensor_2d(tensors.get(), GGML_TYPE_F16, shape.columns, shape.rows);
            std::vector<float> values(std::size_t(shape.columns * shape.rows));
            for (float& value : values)
                value = weight(generator);
            // Row id of this matrix yields the logit of token id. Zeroing row 4, the floats 256 to
            // 319, thus holds the end-of-turn logit at 0.
            if (shape.name == "output.weight")
                for (std::size_t id = 0; id < tokens.size(); ++id)
                    if (tokens[id].type != Normal)
                        std::fill_n(values.begin() + std::ptrdiff_t(id * kEmbedding), kEmbedding, 0.0f);
            ggml_fp32_to_fp16_row(values.data(), static_cast<ggml_fp16_t*>(tensor->data),
                                  std::int64_t(values.size()));
        }
        // The name goes on before the tensor is added, as the gguf context records it then.
        ggml_set_name(tensor, shape.name.c_str());
        gguf_add_tensor(g, tensor);
    }

    Image image;
    QTemporaryDir scratch;
    const QString scratchFile = scratch.filePath(QStringLiteral("model.gguf"));
    if (!scratch.isValid() || !gguf_write_to_file(g, scratchFile.toLocal8Bit().constData(), false))
        return image;
    QFile written(scratchFile);
    if (!written.open(QIODevice::ReadOnly))
        return image;
    image.bytes = written.readAll();
    image.metadataSize = qsizetype(gguf_get_meta_size(g));
    return image;
}

const Image& image()
{
    static const Image built = build();
    return built;
}

} // namespace

QString path()
{
    return GeneratedModelFile::cached(QString::fromLatin1(kCacheName), [] { return image().bytes; });
}

bool write(const QString& filePath)
{
    return GeneratedModelFile::save(filePath, image().bytes);
}

bool writeDamaged(const QString& filePath, Damage damage)
{
    const Image& model = image();
    // The offset lies halfway through the tensor data: with 100 bytes of metadata in a file of 500
    // it is 300, so the metadata lies wholly before it.
    return GeneratedModelFile::save(
        filePath,
        GeneratedModelFile::damaged(model.bytes, damage, (model.metadataSize + model.bytes.size()) / 2));
}

} // namespace TinyChatModel
