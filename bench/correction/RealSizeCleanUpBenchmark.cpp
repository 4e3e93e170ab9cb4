// The clean-up at real size: our LlamaChat path against bare llama.cpp on the same model (the
// clean-up model's shape, Q4_K_M, random weights), prompt, context and thread settings, cold (the
// fixed prompt evaluated every time) and kept (only what follows the kept prompt), on a quiet
// machine and with one core kept busy by another process.
// Needs the generated model: build/bench/realsize/MakeRealSizeModels cleanup. Run by hand:
//   build/bench/correction/RealSizeCleanUpBenchmark --benchmark_repetitions=3
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/LlamaChat.h"
#include "Murlowe/correction/PostProcessorPrompt.h"
#include "bench/realsize/BusyCore.h"
#include "bench/realsize/RealSizeModels.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <benchmark/benchmark.h>
#include <llama.h>
#include <optional>

namespace {

// Both benchmarks build their instructions from these same terms, so neither gets a shorter fixed
// prompt.
const QStringList kTerms{QStringLiteral("Kafka"), QStringLiteral("Kubernetes")};

// Dictations that differ from their first word, so each one is evaluated after the kept prompt.
const QString kDictations[] = {
    QStringLiteral("ну давай встретимся завтра в пять и обсудим новый сервис и что там с кафкой"),
    QStringLiteral("короче надо переписать этот модуль потому что он падает каждый раз когда нагрузка"),
    QStringLiteral("так вот я думаю что релиз можно выкатить в пятницу если тесты пройдут"),
    QStringLiteral("слушай а ты смотрел логи кубернетиса вчера вечером там опять что то странное"),
};

// One benchmark configuration, decoded from the three integer arguments that settings() registers.
struct Setting {
    int threads;
    bool busy;
    bool kept;
};

Setting settingOf(const benchmark::State& state)
{
    // The positions must match the Args() order in settings(): {4, 1, 0} means four threads, a
    // busy core and a cold prompt.
    return {static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0};
}

// SkipWithError() only marks the run as skipped and does not leave the function, so callers must
// return when this gives false.
bool modelPresent(benchmark::State& state)
{
    if (QFileInfo::exists(RealSizeModels::cleanUpModelPath()))
        return true;
    state.SkipWithError("no real-size clean-up model: run build/bench/realsize/MakeRealSizeModels cleanup");
    return false;
}

void OurCleanUp(benchmark::State& state)
{
    if (!modelPresent(state))
        return;
    const Setting setting = settingOf(state);
    LlamaChat::Options options;
    options.threads = setting.threads;
    const auto chat = LlamaChat::load(RealSizeModels::cleanUpModelPath(), options, [] { return true; });
    if (!chat) {
        state.SkipWithError("the real-size model does not load");
        return;
    }
    const QString instructions = PostProcessorPrompt::instructions(kTerms);
    const QList<LlamaChat::Message> history = LLMHost::fewShotHistory();
    // The warm-up runs before the busy core starts and outside the timed loop, so a kept run never
    // pays for the fixed prompt.
    chat->warmUp(instructions, history, [] { return false; });
    // Declared after the chat, so it is destroyed first; the load lasts through the whole timed
    // loop.
    std::optional<BusyCore> other;
    if (setting.busy)
        other.emplace();
    std::size_t turn = 0;
    for (auto _ : state) {
        if (!setting.kept) {
            state.PauseTiming();
            chat->forgetPrompt();
            state.ResumeTiming();
        }
        // The index cycles 0, 1, 2, 3, 0, so consecutive iterations never send the same text and
        // cannot reuse the previous message as well as the fixed prompt.
        const QString& text = kDictations[turn++ % std::size(kDictations)];
        const QString answer = chat->respond(instructions, history, PostProcessorPrompt::userWrapped(text),
                                             LLMHost::maxTokens(text), [] { return false; });
        benchmark::DoNotOptimize(PostProcessorPrompt::sanitize(answer));
    }
    state.counters["reused_tokens"] = chat->reusedPromptTokens();
}

// The same work written straight against llama.cpp: one context, the prompt's shared start kept
// in the cache, greedy decoding until the end of the turn or the token limit.
class BareChat {
public:
    // A constructor cannot return a failure, so a failed load leaves m_context null and callers
    // must check loaded() before using the object.
    explicit BareChat(int threads)
    {
        llama_backend_init();
        llama_model_params modelParams = llama_model_default_params();
        // No layers go to a GPU, and the weights are read in full at load rather than paged in
        // during the first timed decodes.
        modelParams.n_gpu_layers = 0;
        modelParams.use_mmap = false;
        m_model = llama_model_load_from_file(RealSizeModels::cleanUpModelPath().toLocal8Bit().constData(),
                                             modelParams);
        if (!m_model)
            return;
        llama_context_params contextParams = llama_context_default_params();
        contextParams.n_ctx = 4096;
        // llama_decode() takes at most n_batch tokens per call, so this must not drop below the
        // 512-token chunks in evaluate().
        contextParams.n_batch = 512;
        contextParams.n_ubatch = 512;
        contextParams.n_threads = threads;
        contextParams.n_threads_batch = threads;
        contextParams.no_perf = true;
        m_context = llama_init_from_model(m_model, contextParams);
        m_sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(m_sampler, llama_sampler_init_greedy());
        const char* chatTemplate = llama_model_chat_template(m_model, nullptr);
        // A model file without its own chat template falls back to llama.cpp's built-in one of
        // this name.
        m_template = chatTemplate ? chatTemplate : "chatml";
    }
    ~BareChat()
    {
        // The context refers to the model, so it is freed before it. The null checks cover a
        // constructor that stopped early.
        if (m_sampler)
            llama_sampler_free(m_sampler);
        if (m_context)
            llama_free(m_context);
        if (m_model)
            llama_model_free(m_model);
    }
    // A copy would free the same llama.cpp handles a second time.
    BareChat(const BareChat&) = delete;
    BareChat& operator=(const BareChat&) = delete;

    bool loaded() const { return m_context != nullptr; }

    // Renders the turns through the chat template and tokenizes the result. turns[0] is the system
    // text, odd indexes are the user and even ones the assistant, so the examples must come in
    // pairs for the last turn to be a user message. Without the message the last turn is left off,
    // which gives the fixed part alone.
    std::vector<llama_token> prompt(const std::vector<std::string>& turns, bool withMessage) const
    {
        // The chat entries only borrow pointers into the strings of turns, which must stay
        // unchanged until the template is applied.
        std::vector<llama_chat_message> chat{{"system", turns[0].c_str()}};
        const std::size_t last = withMessage ? turns.size() : turns.size() - 1;
        for (std::size_t i = 1; i < last; ++i)
            chat.push_back({i % 2 == 1 ? "user" : "assistant", turns[i].c_str()});
        std::vector<char> text(1 << 20);
        // withMessage also asks the template to open an assistant turn, so the model continues
        // with an answer. The fixed part must not have that opening, as another user turn follows
        // it.
        const int32_t length = llama_chat_apply_template(m_template.c_str(), chat.data(), chat.size(),
                                                         withMessage, text.data(), int32_t(text.size()));
        const llama_vocab* vocab = llama_model_get_vocab(m_model);
        std::vector<llama_token> tokens(std::size_t(length) + 16);
        // The two flags add the model's special start tokens and turn the template's markers into
        // control tokens instead of plain text.
        const int32_t count =
            llama_tokenize(vocab, text.data(), length, tokens.data(), int32_t(tokens.size()), true, true);
        tokens.resize(std::size_t(std::max(0, count)));
        return tokens;
    }

    // The cache and its record are cleared together; otherwise answer() would count tokens as
    // shared that the cache no longer holds.
    void forget()
    {
        llama_memory_clear(llama_get_memory(m_context), true);
        m_evaluated.clear();
    }

    // Evaluates `tokens` after the part of them the cache already holds.
    void evaluate(const std::vector<llama_token>& tokens, std::size_t from)
    {
        // Drops everything from position `from` to the end, such as the previous answer. The
        // caller must ensure that the cache already matches the tokens before that position.
        llama_memory_seq_rm(llama_get_memory(m_context), 0, llama_pos(from), -1);
        m_evaluated.assign(tokens.begin(), tokens.begin() + std::ptrdiff_t(from));
        // With 1100 tokens and from 0 the chunks are 512, 512 and 76; with from 700 there is a
        // single chunk of 400.
        for (std::size_t at = from; at < tokens.size(); at += 512) {
            std::vector<llama_token> chunk(tokens.begin() + std::ptrdiff_t(at),
                                           tokens.begin() +
                                               std::ptrdiff_t(std::min(tokens.size(), at + 512)));
            // This batch form continues at the next free position of sequence 0 and yields logits
            // for its last token only, which is what the sampler reads.
            llama_decode(m_context, llama_batch_get_one(chunk.data(), int32_t(chunk.size())));
            m_evaluated.insert(m_evaluated.end(), chunk.begin(), chunk.end());
        }
    }

    int answer(const std::vector<llama_token>& prompt, int maxTokens)
    {
        // Counts the leading tokens that the new prompt has in common with the cache; the first
        // difference ends the reuse.
        std::size_t shared = 0;
        while (shared < std::min(prompt.size(), m_evaluated.size()) && prompt[shared] == m_evaluated[shared])
            ++shared;
        // At least the last prompt token is evaluated again, because sampling needs fresh logits:
        // 300 shared tokens out of 300 give a start of 299. The prompt must not be empty, as the
        // subtraction is unsigned.
        evaluate(prompt, std::min(shared, prompt.size() - 1));
        const llama_vocab* vocab = llama_model_get_vocab(m_model);
        llama_sampler_reset(m_sampler);
        int produced = 0;
        while (produced < maxTokens) {
            llama_token token = llama_sampler_sample(m_sampler, m_context, -1);
            if (llama_vocab_is_eog(vocab, token))
                break;
            // The token that reaches the limit is counted but not decoded, since nothing is
            // sampled after it. With a limit of 3, at most two answer tokens enter the cache. An
            // end-of-turn token is not counted.
            if (++produced == maxTokens)
                break;
            llama_decode(m_context, llama_batch_get_one(&token, 1));
            // Answer tokens are in the cache too, so the record has to include them for the next
            // comparison to be right.
            m_evaluated.push_back(token);
        }
        return produced;
    }

private:
    llama_model* m_model = nullptr;
    llama_context* m_context = nullptr;
    llama_sampler* m_sampler = nullptr;
    std::string m_template;
    // Mirrors, in order, the tokens held in the cache. Each change to the cache must be made here
    // as well, because answer() decides from this list what to reuse.
    std::vector<llama_token> m_evaluated;
};

void BareLlama(benchmark::State& state)
{
    if (!modelPresent(state))
        return;
    const Setting setting = settingOf(state);
    BareChat chat(setting.threads);
    if (!chat.loaded()) {
        state.SkipWithError("the real-size model does not load");
        return;
    }
    std::vector<std::string> turns{PostProcessorPrompt::instructions(kTerms).toStdString()};
    // Only the text is taken; prompt() assigns the roles again from the positions.
    for (const LlamaChat::Message& message : LLMHost::fewShotHistory())
        turns.push_back(message.text.toStdString());
    // An empty slot for the dictation, overwritten through turns.back() in each iteration and left
    // out of the fixed prompt below.
    turns.emplace_back();
    const std::vector<llama_token> fixed = chat.prompt(turns, false);
    // Plays the part of warmUp() in the other benchmark: the fixed prompt is in the cache before
    // timing starts.
    chat.evaluate(fixed, 0);
    std::optional<BusyCore> other;
    if (setting.busy)
        other.emplace();
    std::size_t turn = 0;
    int produced = 0;
    for (auto _ : state) {
        if (!setting.kept) {
            state.PauseTiming();
            chat.forget();
            state.ResumeTiming();
        }
        const QString& text = kDictations[turn++ % std::size(kDictations)];
        turns.back() = PostProcessorPrompt::userWrapped(text).toStdString();
        // Applying the template and tokenizing the whole prompt are timed along with the decoding,
        // also when most of its tokens are then reused.
        produced = chat.answer(chat.prompt(turns, true), LLMHost::maxTokens(text));
        benchmark::DoNotOptimize(produced);
    }
    // turns still ends with the last iteration's message, so the prompt and answer counts describe
    // that dictation and are not averages.
    state.counters["prompt_tokens"] = double(chat.prompt(turns, true).size());
    state.counters["fixed_tokens"] = double(fixed.size());
    state.counters["answer_tokens"] = produced;
}

// The host's own count, and all cores; quiet and with one busy core; kept, then cold at the
// host's count.
void settings(benchmark::internal::Benchmark* benchmark)
{
    const int host = LLMHost::defaultOptions(QString()).runtime.threads;
    const int cores = QThread::idealThreadCount();
    // A host count of 4 on 8 cores gives six runs, three per load; when both counts are equal, the
    // duplicate is dropped and four remain.
    for (const int busy : {0, 1}) {
        benchmark->Args({host, busy, 1});
        if (cores != host)
            benchmark->Args({cores, busy, 1});
        benchmark->Args({host, busy, 0});
    }
    benchmark->ArgNames({"threads", "busy", "kept"});
}

} // namespace

// Registration happens during static initialisation, so settings() asks for the thread counts
// before main() has created the QCoreApplication.
BENCHMARK(BareLlama)->Apply(settings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurCleanUp)->Apply(settings)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
