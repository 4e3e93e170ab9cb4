#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct llama_context;
struct llama_model;
struct llama_sampler;

// A GGUF chat model loaded with llama.cpp, with one context on which one answer is generated at a
// time (greedy). The context keeps the tokens of the previous prompt in its KV cache: a new prompt
// evaluates only what follows the longest shared start, so the fixed instructions and example
// turns cost nothing after the first dictation. The output equals that of a cold evaluation.
class LlamaChat {
public:
    struct Options {
        int threads = 1;
        int contextLength = 4096;
        int batchSize = 512;
    };

    struct Message {
        enum class Role { user, assistant };
        Role role = Role::user;
        QString text;
    };

    // Null when the file does not load or `keepLoading` returns false while it loads.
    static std::unique_ptr<LlamaChat> load(const QString& path, const Options& options,
                                           const std::function<bool()>& keepLoading);
    // Whether llama.cpp has a device to run on here.
    static bool runtimeAvailable();
    ~LlamaChat();
    LlamaChat(const LlamaChat&) = delete;
    LlamaChat& operator=(const LlamaChat&) = delete;

    // Throws FailureOf<LocalModelError>: cancelled when `shouldStop` or stopAll() ends it early,
    // promptTooLong when prompt and answer cannot fit the context, generationFailed otherwise.
    QString respond(const QString& instructions, const QList<Message>& history, const QString& message,
                    int maxTokens, const std::function<bool()>& shouldStop);
    // Evaluates the prompt start shared by every dictation with these instructions and history.
    void warmUp(const QString& instructions, const QList<Message>& history,
                const std::function<bool()>& shouldStop);

    // Ends the running and every later evaluation at once; the model is about to go.
    void stopAll() { m_stopped = true; }
    // Drops the kept prompt, so the next answer is evaluated cold.
    void forgetPrompt();
    // How many prompt tokens the last answer took from the kept prompt.
    int reusedPromptTokens() const { return m_lastReused; }

private:
    LlamaChat() = default;
    std::vector<int> tokenize(const std::string& text) const;
    std::string render(const QString& instructions, const QList<Message>& history,
                       const QString* message) const;
    void evaluate(const std::vector<int>& tokens, qsizetype from);
    static bool abortRequested(void* self);

    llama_model* m_model = nullptr;
    llama_context* m_context = nullptr;
    llama_sampler* m_sampler = nullptr;
    std::string m_template;
    int m_batchSize = 512;

    std::mutex m_generation;
    std::vector<int> m_evaluated; // tokens whose keys and values the context holds, in order
    std::function<bool()> m_shouldStop;
    std::atomic_bool m_stopped = false;
    int m_lastReused = 0;
};
