/*
 * Runs the model at TinyChatModel::path() through LlamaChat and checks that a greedy answer
 * depends on the prompt and the token cap, not on what earlier calls left in the prompt cache. The
 * fixture loads one chat per test, and answer() builds its prompt the same way each time, so two
 * calls differ only in text, cap or terms. Calling forgetPrompt() makes the next run a cold one;
 * leaving it out exercises reuse. Failures are compared by their LocalModelError code.
 */
#include "Murlowe/correction/LlamaChat.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/correction/PostProcessorPrompt.h"
#include "tests/support/TinyChatModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Code = LocalModelError::Code;

const auto kNever = [] { return false; };

class LlamaChatTest : public testing::Test {
protected:
    // The callback has to return true for loading to go on. An empty model path gives null, which
    // SetUp() turns into a fatal failure, so test bodies can use chat without checking it.
    static std::unique_ptr<LlamaChat> load()
    {
        const QString path = TinyChatModel::path();
        return path.isEmpty() ? nullptr : LlamaChat::load(path, LlamaChat::Options{}, [] { return true; });
    }

    void SetUp() override
    {
        chat = load();
        ASSERT_NE(chat, nullptr);
    }

    QString answer(const QString& text, int maxTokens = 12, const QStringList& terms = {})
    {
        return chat->respond(PostProcessorPrompt::instructions(terms), LLMHost::fewShotHistory(),
                             PostProcessorPrompt::userWrapped(text), maxTokens, kNever);
    }

    // Catches only LocalModelError failures; another exception goes on to the test framework. When
    // nothing is thrown, ADD_FAILURE has already failed the test and the returned code merely
    // completes the function.
    static Code failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const FailureOf<LocalModelError>& failure) {
            return failure.error().code;
        }
        ADD_FAILURE() << "no failure";
        return Code::generationFailed;
    }

    std::unique_ptr<LlamaChat> chat;
};

TEST_F(LlamaChatTest, GreedyAnswerIsRepeatableAndStopsAtTheTokenCap)
{
    // Greedy choice takes the same tokens each time, so 8 tokens must be a prefix of 24. The
    // strict size check also needs the model to be still writing after the eighth token.
    const QString longer = answer(u"привет это тест"_qs, 24);
    chat->forgetPrompt();
    const QString shorter = answer(u"привет это тест"_qs, 8);
    EXPECT_FALSE(shorter.isEmpty());
    EXPECT_LT(shorter.size(), longer.size());
    EXPECT_TRUE(longer.startsWith(shorter));
    chat->forgetPrompt();
    EXPECT_EQ(answer(u"привет это тест"_qs, 24), longer);
}

TEST_F(LlamaChatTest, KeptPromptGivesTheSameAnswerAsAColdRun)
{
    // Warm on one transcript, then answer others, also with changed instructions.
    chat->warmUp(PostProcessorPrompt::instructions(QStringList()), LLMHost::fewShotHistory(), kNever);
    const QString first = answer(u"первый текст диктовки"_qs);
    // The warm-up shares the instructions and the few-shot history with this prompt, so only the
    // part from the transcript on needs evaluation.
    EXPECT_GT(chat->reusedPromptTokens(), 1000);
    const QString second = answer(u"совсем другой текст"_qs);
    const QString withTerms = answer(u"совсем другой текст"_qs, 12, {u"Kafka"_qs});
    // The glossary clause comes at the end of the instructions, so the prompts part there and the
    // history after it is evaluated again. That is why this bound is lower.
    EXPECT_GT(chat->reusedPromptTokens(), 100);

    // A second chat that has seen no prompt supplies the reference answers. It must forget between
    // answers, or they would be warm as well.
    const auto cold = load();
    ASSERT_NE(cold, nullptr);
    auto coldAnswer = [&](const QString& text, const QStringList& terms = {}) {
        return cold->respond(PostProcessorPrompt::instructions(terms), LLMHost::fewShotHistory(),
                             PostProcessorPrompt::userWrapped(text), 12, kNever);
    };
    EXPECT_EQ(coldAnswer(u"совсем другой текст"_qs), second);
    EXPECT_EQ(cold->reusedPromptTokens(), 0);
    cold->forgetPrompt();
    EXPECT_EQ(coldAnswer(u"совсем другой текст"_qs, {u"Kafka"_qs}), withTerms);
    cold->forgetPrompt();
    EXPECT_EQ(coldAnswer(u"первый текст диктовки"_qs), first);
}

TEST_F(LlamaChatTest, AbortedEvaluationLeavesAConsistentCache)
{
    const QString text = u"проверка прерывания"_qs;
    auto respond = [&](int maxTokens, const std::function<bool()>& shouldStop) {
        chat->respond(PostProcessorPrompt::instructions(QStringList()), LLMHost::fewShotHistory(),
                      PostProcessorPrompt::userWrapped(text), maxTokens, shouldStop);
    };
    // How often a cold run asks whether to stop: for the prompt alone, and with the answer.
    auto checksOfColdRun = [&](int maxTokens) {
        chat->forgetPrompt();
        int checks = 0;
        // The count starts at 1, so it is never below zero: the callback counts the checks and
        // never stops the run.
        respond(maxTokens, [&] { return ++checks < 0; });
        return checks;
    };
    const int promptChecks = checksOfColdRun(1);
    const int answerChecks = checksOfColdRun(16);
    ASSERT_GT(answerChecks, promptChecks);
    chat->forgetPrompt();
    const QString expected = answer(text, 16);

    // Stop in the middle of the prompt, then in the middle of the answer; each time the next run
    // continues from what the cache kept and must still match the uninterrupted one.
    for (const int allowedChecks : {promptChecks / 2, (promptChecks + answerChecks) / 2}) {
        // If the counts were 10 and 30, the limits would be 5 and 20: the sixth check falls in the
        // prompt, the twenty-first in the answer. The cache is cleared only before the aborted
        // run; clearing it again before the comparison would leave nothing to check.
        chat->forgetPrompt();
        int checks = 0;
        EXPECT_EQ(failureOf([&] { respond(16, [&] { return ++checks > allowedChecks; }); }), Code::cancelled);
        EXPECT_EQ(answer(text, 16), expected);
    }

    // The stop also holds for a run begun after it, even though that run's own callback never asks
    // to stop, so this step comes last.
    chat->stopAll();
    EXPECT_EQ(failureOf([&] { answer(u"после остановки"_qs); }), Code::cancelled);
}

TEST_F(LlamaChatTest, PromptAndAnswerMustFitTheContext)
{
    // A cap as long as the whole context leaves no room for a prompt of any length.
    EXPECT_EQ(failureOf([&] { answer(u"слишком длинный ответ"_qs, TinyChatModel::kContextLength); }),
              Code::promptTooLong);
}

TEST(LlamaChatLoadTest, DamagedOrCancelledLoadGivesNoModel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto damage : {TinyChatModel::Damage::BadMagic, TinyChatModel::Damage::Truncated}) {
        const QString path = folder.filePath(u"damaged.gguf"_qs);
        ASSERT_TRUE(TinyChatModel::writeDamaged(path, damage));
        EXPECT_EQ(LlamaChat::load(path, {}, [] { return true; }), nullptr);
    }
    EXPECT_EQ(LlamaChat::load(folder.filePath(u"missing.gguf"_qs), {}, [] { return true; }), nullptr);
    // The model file is the good one here, so the callback's refusal alone makes the result null.
    EXPECT_EQ(LlamaChat::load(TinyChatModel::path(), {}, [] { return false; }), nullptr);
}

} // namespace
