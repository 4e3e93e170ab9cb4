/*
 * Times one dictation's clean-up through LlamaChat with one and two threads. Both variants share
 * runDictations(), which loads the model, warms it up with the instructions and example history,
 * then answers a slightly different message in each iteration. The cold variant calls
 * forgetPrompt() before each answer; the other leaves in place what earlier calls built.
 */
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/LlamaChat.h"
#include "Murlowe/correction/PostProcessorPrompt.h"
#include "tests/support/TinyChatModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// One dictation's clean-up on the tiny generated model: the fixed prompt evaluated every time
// (cold) against only the new part after it (kept prompt). Threads are the argument.
std::unique_ptr<LlamaChat> loadTinyModel(int threads)
{
    LlamaChat::Options options;
    options.threads = threads;
    return LlamaChat::load(TinyChatModel::path(), options, [] { return true; });
}

void runDictations(benchmark::State& state, bool keepPrompt)
{
    const auto chat = loadTinyModel(static_cast<int>(state.range(0)));
    if (!chat) {
        state.SkipWithError("the tiny model did not load");
        return;
    }
    const QString instructions = PostProcessorPrompt::instructions(QStringList{u"Kafka"_qs});
    const QList<LlamaChat::Message> history = LLMHost::fewShotHistory();
    const QString text = u"ну давай встретимся завтра в пять и обсудим новый сервис"_qs;
    // Done before timing, so the first kept-prompt iteration starts from a warmed chat as well.
    chat->warmUp(instructions, history, [] { return false; });
    int turn = 0;
    for (auto _ : state) {
        if (!keepPrompt) {
            state.PauseTiming();
            chat->forgetPrompt();
            state.ResumeTiming();
        }
        // The rising number makes each message differ from the one before, but only at its end.
        // The token limit comes from the unnumbered text and stays constant.
        const QString message = PostProcessorPrompt::userWrapped(text + QString::number(++turn));
        benchmark::DoNotOptimize(
            chat->respond(instructions, history, message, LLMHost::maxTokens(text), [] { return false; }));
    }
    state.counters["reused_tokens"] = chat->reusedPromptTokens();
}

void BM_DictationCold(benchmark::State& state)
{
    runDictations(state, false);
}
void BM_DictationKeptPrompt(benchmark::State& state)
{
    runDictations(state, true);
}
// Wall time is used because work done on other decoding threads would not show in the main
// thread's CPU time.
BENCHMARK(BM_DictationCold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DictationKeptPrompt)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
