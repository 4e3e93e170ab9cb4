/*
 * Runs a chat model on the processor through llama.cpp. Loading sets up the model, its context and
 * a sampler; after that, a conversation is rendered through the chat template, turned into tokens
 * and evaluated, and an answer is drawn token by token. m_evaluated mirrors the tokens held in the
 * context's cache, so a new prompt costs only the part after its shared start with the last one.
 * The two must change together, and the public calls that touch them take m_generation first.
 * Loading reports failure as null, while later failures are thrown as LocalModelError.
 */
#include "Murlowe/correction/LlamaChat.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"

#include <algorithm>
#include <cstdio>
#include <ggml-backend.h>
#include <llama.h>

namespace {

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

// Both public entry points that may come first call this, so the set-up happens once per process
// whichever wins. The log filter goes in before the backend starts, so start-up messages pass
// through it too.
void initialiseBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(quietLog, nullptr);
        llama_backend_init();
    });
}

[[noreturn]] void fail(LocalModelError::Code code, const QString& detail = {})
{
    throwFailure(LocalModelError{code, detail});
}

} // namespace

bool LlamaChat::runtimeAvailable()
{
    initialiseBackend();
    return ggml_backend_dev_count() > 0;
}

// Null when the model or context cannot be made, or once keepLoading returns false; the destructor
// then frees whatever part was already built.
std::unique_ptr<LlamaChat> LlamaChat::load(const QString& path, const Options& options,
                                           const std::function<bool()>& keepLoading)
{
    initialiseBackend();
    std::unique_ptr<LlamaChat> chat(new LlamaChat);

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    // A private copy keeps prompt evaluation fast without holding the mapped file resident as well.
    modelParams.use_mmap = false;
    // The C interface takes a plain function pointer, so the lambda captures nothing and receives
    // keepLoading through the user data. Returning false makes llama.cpp give up the load.
    modelParams.progress_callback = [](float, void* data) {
        return (*static_cast<const std::function<bool()>*>(data))();
    };
    modelParams.progress_callback_user_data = const_cast<std::function<bool()>*>(&keepLoading);
    chat->m_model = llama_model_load_from_file(path.toLocal8Bit().constData(), modelParams);
    if (chat->m_model == nullptr)
        return nullptr;

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = static_cast<uint32_t>(options.contextLength);
    contextParams.n_batch = static_cast<uint32_t>(options.batchSize);
    contextParams.n_ubatch = static_cast<uint32_t>(options.batchSize);
    contextParams.n_threads = options.threads;
    contextParams.n_threads_batch = options.threads;
    contextParams.no_perf = true;
    contextParams.abort_callback = &LlamaChat::abortRequested;
    // The context keeps this raw address. It stays valid when the unique_ptr is moved, because the
    // object itself does not move.
    contextParams.abort_callback_data = chat.get();
    chat->m_context = llama_init_from_model(chat->m_model, contextParams);
    if (chat->m_context == nullptr)
        return nullptr;
    // Read back because llama.cpp may lower the requested size, for instance to the context
    // length; evaluate() must not submit more than this at once.
    chat->m_batchSize = static_cast<int>(llama_n_batch(chat->m_context));

    chat->m_sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chat->m_sampler, llama_sampler_init_greedy());

    const char* chatTemplate = llama_model_chat_template(chat->m_model, nullptr);
    // "chatml" is a template name llama.cpp knows itself, used when the model file carries no
    // template.
    chat->m_template = chatTemplate != nullptr ? chatTemplate : "chatml";
    return chat;
}

LlamaChat::~LlamaChat()
{
    if (m_sampler != nullptr)
        llama_sampler_free(m_sampler);
    if (m_context != nullptr)
        llama_free(m_context);
    if (m_model != nullptr)
        llama_model_free(m_model);
}

// Polled by llama.cpp during a computation. True makes llama_decode return 2, which evaluate()
// reports as cancelled.
bool LlamaChat::abortRequested(void* self)
{
    auto* chat = static_cast<LlamaChat*>(self);
    return chat->m_stopped || (chat->m_shouldStop && chat->m_shouldStop());
}

std::vector<int> LlamaChat::tokenize(const std::string& text) const
{
    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    std::vector<llama_token> tokens(text.size() + 16);
    int count = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                               static_cast<int32_t>(tokens.size()), true, true);
    // A negative count is the room needed, negated: 100 bytes get 116 slots, and a result of -130
    // leads to a second try with 130.
    if (count < 0) {
        tokens.resize(static_cast<size_t>(-count));
        count = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                               static_cast<int32_t>(tokens.size()), true, true);
    }
    if (count < 0)
        fail(LocalModelError::Code::generationFailed, QStringLiteral("tokenize"));
    tokens.resize(static_cast<size_t>(count));
    return tokens;
}

// With a message, the text ends with the opening of the assistant's turn, ready for an answer.
// Without one it stops after the history, giving a start that a later prompt can share.
std::string LlamaChat::render(const QString& instructions, const QList<Message>& history,
                              const QString* message) const
{
    std::vector<std::string> texts;
    texts.push_back(instructions.toStdString());
    for (const Message& item : history)
        texts.push_back(item.text.toStdString());
    if (message != nullptr)
        texts.push_back(message->toStdString());

    // The chat entries point into the strings of `texts`, so that list must be complete first:
    // growing it could move the strings and leave the pointers dangling.
    std::vector<llama_chat_message> chat;
    chat.push_back({"system", texts[0].c_str()});
    for (qsizetype i = 0; i < history.size(); ++i)
        chat.push_back({history[i].role == Message::Role::user ? "user" : "assistant",
                        texts[static_cast<size_t>(i) + 1].c_str()});
    if (message != nullptr)
        chat.push_back({"user", texts.back().c_str()});

    size_t total = 0;
    for (const std::string& text : texts)
        total += text.size();
    std::vector<char> buffer(total * 2 + 256);
    int32_t length =
        llama_chat_apply_template(m_template.c_str(), chat.data(), chat.size(), message != nullptr,
                                  buffer.data(), static_cast<int32_t>(buffer.size()));
    // The returned length is the full size needed even when the buffer was too short, so one retry
    // at that size is enough.
    if (length > static_cast<int32_t>(buffer.size())) {
        buffer.resize(static_cast<size_t>(length));
        length = llama_chat_apply_template(m_template.c_str(), chat.data(), chat.size(), message != nullptr,
                                           buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    if (length < 0)
        fail(LocalModelError::Code::generationFailed, QStringLiteral("chat template"));
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// Makes the context hold exactly `tokens`, evaluating from `from` (the kept tokens before it stay).
void LlamaChat::evaluate(const std::vector<int>& tokens, qsizetype from)
{
    llama_memory_t memory = llama_get_memory(m_context);
    // Callers must ensure that `from` is at most m_evaluated.size() and that the tokens before it
    // match. Stale tokens go first because the batches below carry no positions: llama.cpp
    // continues after the last one cached.
    if (static_cast<size_t>(from) < m_evaluated.size()) {
        llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(from), -1);
        m_evaluated.resize(static_cast<size_t>(from));
    }
    auto position = static_cast<size_t>(from);
    while (position < tokens.size()) {
        const size_t count = std::min(tokens.size() - position, static_cast<size_t>(m_batchSize));
        std::vector<llama_token> chunk(tokens.begin() + static_cast<std::ptrdiff_t>(position),
                                       tokens.begin() + static_cast<std::ptrdiff_t>(position + count));
        const int32_t result =
            llama_decode(m_context, llama_batch_get_one(chunk.data(), static_cast<int32_t>(count)));
        if (result != 0) {
            // Parts of an aborted batch may already sit in the cache: keep what is whole, drop the rest.
            const llama_pos last = llama_memory_seq_pos_max(memory, 0);
            // With 512 tokens done and a batch of 512 aborted at last position 767, kept is 768,
            // and tokens 512 to 767 join the mirror. The lower bound covers an empty cache, where
            // last is -1.
            const size_t kept =
                std::clamp<size_t>(static_cast<size_t>(last + 1), m_evaluated.size(), position + count);
            llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(kept), -1);
            m_evaluated.insert(m_evaluated.end(), tokens.begin() + static_cast<std::ptrdiff_t>(position),
                               tokens.begin() + static_cast<std::ptrdiff_t>(kept));
            if (result == 2)
                fail(LocalModelError::Code::cancelled);
            fail(LocalModelError::Code::generationFailed, QStringLiteral("decode %1").arg(result));
        }
        m_evaluated.insert(m_evaluated.end(), chunk.begin(), chunk.end());
        position += count;
    }
}

namespace {

// Length of the common prefix: 5 8 9 and 5 8 2 4 give 2, and an empty list gives 0.
qsizetype sharedStart(const std::vector<int>& first, const std::vector<int>& second)
{
    const auto limit = std::min(first.size(), second.size());
    size_t length = 0;
    while (length < limit && first[length] == second[length])
        ++length;
    return static_cast<qsizetype>(length);
}

} // namespace

// Evaluates the fixed part of a prompt ahead of time, so that a respond() with the same
// instructions and history starts from it.
void LlamaChat::warmUp(const QString& instructions, const QList<Message>& history,
                       const std::function<bool()>& shouldStop)
{
    const std::lock_guard lock(m_generation);
    m_shouldStop = shouldStop;
    const std::vector<int> tokens = tokenize(render(instructions, history, nullptr));
    if (m_stopped || shouldStop())
        fail(LocalModelError::Code::cancelled);
    if (static_cast<int>(tokens.size()) >= static_cast<int>(llama_n_ctx(m_context)))
        fail(LocalModelError::Code::promptTooLong);
    evaluate(tokens, sharedStart(m_evaluated, tokens));
}

QString LlamaChat::respond(const QString& instructions, const QList<Message>& history, const QString& message,
                           int maxTokens, const std::function<bool()>& shouldStop)
{
    const std::lock_guard lock(m_generation);
    m_shouldStop = shouldStop;
    if (m_stopped || shouldStop())
        fail(LocalModelError::Code::cancelled);

    const std::vector<int> prompt = tokenize(render(instructions, history, &message));
    if (prompt.empty())
        fail(LocalModelError::Code::generationFailed, QStringLiteral("empty prompt"));
    // The whole answer budget is reserved up front: in a context of 4096, a prompt of 3000 tokens
    // allows at most 1096 more.
    if (prompt.size() + static_cast<size_t>(maxTokens) > llama_n_ctx(m_context))
        fail(LocalModelError::Code::promptTooLong);

    // The last prompt token is evaluated again even when kept: its logits start the answer.
    const qsizetype reused =
        std::min(sharedStart(m_evaluated, prompt), static_cast<qsizetype>(prompt.size()) - 1);
    m_lastReused = static_cast<int>(reused);
    evaluate(prompt, reused);

    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    llama_sampler_reset(m_sampler);
    std::string answer;
    for (int produced = 0; produced < maxTokens; ++produced) {
        llama_token token = llama_sampler_sample(m_sampler, m_context, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        char piece[256];
        // A piece may hold only part of a UTF-8 character, so bytes are collected and converted
        // once at the end.
        const int32_t length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        if (length > 0)
            answer.append(piece, static_cast<size_t>(length));
        // The last token allowed needs no evaluation, since nothing is sampled after it.
        if (produced + 1 == maxTokens)
            break;
        // Answer tokens enter the mirror as well; the next prompt drops them from the point where
        // it differs.
        std::vector<int> next = m_evaluated;
        next.push_back(token);
        evaluate(next, static_cast<qsizetype>(m_evaluated.size()));
    }
    return QString::fromStdString(answer);
}

void LlamaChat::forgetPrompt()
{
    const std::lock_guard lock(m_generation);
    // Cache and mirror are emptied together, so the next prompt is evaluated from its first token.
    llama_memory_clear(llama_get_memory(m_context), true);
    m_evaluated.clear();
}
