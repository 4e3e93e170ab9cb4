/*
 * Exercises llama.cpp on the processor with a tiny chat model: text must survive tokenizing and
 * joining back, a chat prompt must give the same greedy continuation twice, and damaged model
 * files must be refused. The helpers form a chain in which the chat template makes the prompt, the
 * prompt becomes tokens, generation extends them and the pieces are joined into text. The helpers
 * report failure by an empty or shortened result, which the tests then check. Models, contexts and
 * samplers are freed by their owning pointers.
 */
#include "tests/support/TinyChatModel.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <llama.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ModelDeleter {
    void operator()(llama_model* model) const { llama_model_free(model); }
};
// A context uses its model, so it must be freed first. In generate() the context is local while
// the caller owns the model, which gives that order.
struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerDeleter {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};
using Model = std::unique_ptr<llama_model, ModelDeleter>;
using Context = std::unique_ptr<llama_context, ContextDeleter>;
using Sampler = std::unique_ptr<llama_sampler, SamplerDeleter>;

Model load(const QString& path)
{
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    // A file that cannot be loaded yields a null pointer, so the returned owner is empty and tests
    // as false.
    return Model(llama_model_load_from_file(path.toLocal8Bit().constData(), params));
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text, bool special)
{
    // One slot for each byte plus eight spare for added tokens: a text of 44 bytes gets 52. If
    // that were still too few, the call would return a negative count, which becomes an empty
    // result below.
    std::vector<llama_token> tokens(text.size() + 8);
    // `special` is passed twice: once for adding the model's own start or end tokens, once for
    // reading markers such as <|im_end|> in the text as control tokens instead of plain
    // characters.
    const int count = llama_tokenize(vocab, text.data(), int(text.size()), tokens.data(), int(tokens.size()),
                                     special, special);
    tokens.resize(std::size_t(std::max(count, 0)));
    return tokens;
}

std::string piece(const llama_vocab* vocab, llama_token token)
{
    char buffer[64] = {};
    // A piece may hold only part of a UTF-8 character, so pieces are meaningful as text only once
    // joined. With the last argument false, control tokens are not written out.
    const int length = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
    return std::string(buffer, std::size_t(std::max(length, 0)));
}

std::string chatPrompt(const llama_model* model, const std::vector<llama_chat_message>& messages)
{
    const char* chatTemplate = llama_model_chat_template(model, nullptr);
    if (!chatTemplate)
        return {};
    std::vector<char> buffer(4096);
    // The argument `true` ends the prompt with an opened assistant turn, so that generation
    // continues as the reply.
    const int length = llama_chat_apply_template(chatTemplate, messages.data(), messages.size(), true,
                                                 buffer.data(), int(buffer.size()));
    return length > 0 ? std::string(buffer.data(), std::size_t(length)) : std::string();
}

// Greedy generation of exactly `count` tokens after `prompt` in a fresh context.
std::vector<llama_token> generate(llama_model* model, std::vector<llama_token> prompt, int count)
{
    llama_context_params params = llama_context_default_params();
    // The context has to hold the prompt and the generated tokens together.
    params.n_ctx = 512;
    params.n_threads = 2;
    params.n_threads_batch = 2;
    const Context context(llama_init_from_model(model, params));
    if (!context)
        return {};
    const Sampler sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The chain takes ownership of the greedy sampler and frees it along with itself, so it needs
    // no owner of its own.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

    std::vector<llama_token> output;
    // The batch only points at the tokens and does not copy them, so `prompt` must outlive the
    // first decode.
    llama_batch batch = llama_batch_get_one(prompt.data(), int(prompt.size()));
    for (int i = 0; i < count; ++i) {
        // A failed decode ends the loop early, and the caller notices it by the shorter result.
        if (llama_decode(context.get(), batch) != 0)
            break;
        llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
        output.push_back(token);
        // Points into `output`, whose memory may move at the next push_back. That is harmless
        // because the batch is decoded before that push_back and replaced right after it.
        batch = llama_batch_get_one(&output.back(), 1);
    }
    return output;
}

class SmokeLlama : public testing::Test {
protected:
    static void SetUpTestSuite() { llama_backend_init(); }
};

TEST_F(SmokeLlama, VocabularyRoundTripsEnglishAndRussian)
{
    const Model model = load(TinyChatModel::path());
    ASSERT_TRUE(model) << "llama.cpp refused the tiny chat model";
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    struct Case {
        std::string text;
        bool knownWords; // made of the vocabulary's words, so it needs fewer tokens than characters
    };
    for (const Case& item : {Case{"Hello, world! Please send the message today.", true},
                             Case{"Привет, мир! Отправить сообщение завтра, пожалуйста.", true},
                             Case{"Café — naïve 🙂 «кавычки»\tand\nlines", false}}) {
        SCOPED_TRACE(item.text);
        const std::vector<llama_token> tokens = tokenize(vocab, item.text, false);
        ASSERT_FALSE(tokens.empty());
        if (item.knownWords) {
            // The size is taken from a QString because a Cyrillic letter takes two bytes in UTF-8:
            // against the byte count, even one token per letter would pass.
            EXPECT_LT(tokens.size(), QString::fromStdString(item.text).size());
        }
        std::string back;
        for (const llama_token token : tokens)
            back += piece(vocab, token);
        EXPECT_EQ(back, " " + item.text) << "SentencePiece marks the start of the text with a space";
    }
}

TEST_F(SmokeLlama, ChatPromptGeneratesDeterministicGreedyText)
{
    const Model model = load(TinyChatModel::path());
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    const std::string prompt =
        chatPrompt(model.get(), {{"system", "Correct the text."}, {"user", "привет мир, hello world"}});
    ASSERT_NE(prompt.find("<|im_start|>system\nCorrect the text.<|im_end|>\n"), std::string::npos) << prompt;
    ASSERT_TRUE(prompt.ends_with("<|im_start|>assistant\n")) << prompt;
    const std::vector<llama_token> tokens = tokenize(vocab, prompt, true);
    ASSERT_FALSE(tokens.empty());
    // Two turns are closed, the system's and the user's. The assistant's turn is still open and
    // adds none.
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), TinyChatModel::kEndOfTurnToken), 2)
        << "control tokens in the template must parse as single tokens";

    constexpr int kCount = 24;
    const std::vector<llama_token> first = generate(model.get(), tokens, kCount);
    // Checked before the comparison, since two runs that both failed at once would be equally
    // empty.
    ASSERT_EQ(int(first.size()), kCount);
    EXPECT_EQ(generate(model.get(), tokens, kCount), first);

    std::string text;
    for (const llama_token token : first) {
        // generate() does not stop at an end token, so one in the middle would go unnoticed
        // without this check.
        EXPECT_FALSE(llama_vocab_is_eog(vocab, token));
        text += piece(vocab, token);
    }
    EXPECT_FALSE(QString::fromStdString(text).trimmed().isEmpty());
    // Decoding replaces invalid bytes with U+FFFD, so the way back gives the same bytes only if
    // all of them were valid.
    EXPECT_EQ(QString::fromUtf8(text).toStdString(), text) << "generated text must be valid UTF-8";
}

class SmokeLlamaDamaged : public testing::TestWithParam<TinyChatModel::Damage> {};

TEST_P(SmokeLlamaDamaged, LoadFailsCleanly)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("damaged.gguf"));
    // Must succeed first: a file that was never written would also fail to load, and the test
    // would pass for the wrong reason.
    ASSERT_TRUE(TinyChatModel::writeDamaged(path, GetParam()));
    EXPECT_FALSE(load(path));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmokeLlamaDamaged,
                         testing::Values(TinyChatModel::Damage::BadMagic, TinyChatModel::Damage::Truncated));

} // namespace
