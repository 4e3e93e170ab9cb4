/*
 * Checks what the glossary learns when a user edits a dictated text, and what the undo in the
 * resulting notice takes back. The learner compares the old text with the new one, writes terms
 * and variants through a real glossary manager and shows a notice that names them. Saving an edit
 * also updates the history entry, while calling learn directly only teaches. Undo relies on what
 * was recorded as new at the time of learning, so entries and variants that were there before must
 * survive it.
 */
#include "Murlowe/glossary/HistoryEditLearner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/correction/PhoneticEncoder.h"
#include "Murlowe/dictation/DictationStore.h"
#include "ScriptedGlossaryClient.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HistoryEditLearnerTest : public testing::Test {
protected:
    // The language is shared by the whole process, and the notices below are compared with their
    // English text.
    HistoryEditLearnerTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    // Runs the undo of the notice, as its button would, and lets it happen.
    void pressUndo()
    {
        ASSERT_TRUE(toasts.current() && toasts.current()->action);
        toasts.performAction();
        QCoreApplication::processEvents();
    }

    // Keeps the manager's order, so the expected lists also depend on new terms going to the
    // front.
    QStringList glossary() const
    {
        QStringList result;
        for (const auto& entry : manager.entries())
            result.append(entry.term + QStringLiteral("[") + entry.variants.join(QLatin1Char(',')) +
                          QStringLiteral("]"));
        return result;
    }

    QTemporaryDir m_dir;
    GlossaryStore store{m_dir.filePath(QStringLiteral("glossary.json"))};
    std::shared_ptr<ScriptedGlossaryClient> client = std::make_shared<ScriptedGlossaryClient>();
    // The manager gets no network path source here. Changes are still sent to the scripted client,
    // which the last test relies on.
    GlossaryManager manager{store,
                            std::make_unique<GlossaryOutbox>(m_dir.filePath(QStringLiteral("outbox.json"))),
                            client, [] { return std::unique_ptr<NetworkPathSource>(); }};
    ManualScheduler scheduler;
    ToastCenter toasts{scheduler};
    // The check for similar sound is handed in as a function. These tests use the real one, so
    // their word pairs depend on how it judges them.
    HistoryEditLearner learner{manager, toasts, &PhoneticEncoder::isLikelyMisrecognition};
};

TEST_F(HistoryEditLearnerTest, SoundAlikeReplacementBecomesAVariantAndUndoDeletesTheNewTerm)
{
    DictationStore history(m_dir.filePath(QStringLiteral("history.json")));
    history.record(QStringLiteral("позвони доктор Смиту"), 2.0);
    const HistoryEntry entry = history.entries().first();
    // One word is replaced by another that sounds alike. The new word becomes the term and the old
    // one its variant, as that is what the recogniser wrote for it.
    learner.saveEdit(history, entry, QStringLiteral("позвони doctor Смиту"));

    EXPECT_EQ(history.entries().first().text, QStringLiteral("позвони doctor Смиту"));
    EXPECT_EQ(glossary(), QStringList{"doctor[доктор]"});
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->kind, Toast::Kind::Success);
    EXPECT_EQ(toasts.current()->message,
              QStringLiteral("Added to glossary: doctor · Learned from a misrecognition"));
    EXPECT_EQ(toasts.current()->action->label, QStringLiteral("Undo"));

    // The term did not exist before this edit, so undo deletes it whole, together with its
    // variant.
    pressUndo();
    EXPECT_TRUE(glossary().isEmpty());
    EXPECT_EQ(history.entries().first().text, QStringLiteral("позвони doctor Смиту"))
        << "undo keeps the edit";
}

TEST_F(HistoryEditLearnerTest, ReplacementThatDoesNotSoundAlikeTeachesNothing)
{
    // The two words are not judged to sound alike, so the pair counts as a change of wording and
    // not as a misrecognition.
    EXPECT_TRUE(
        learner.learn(QStringLiteral("запусти постгрес сейчас"), QStringLiteral("запусти PostgreSQL сейчас"))
            .isEmpty());
    // A removed word and a changed comma leave no new word to learn.
    EXPECT_TRUE(learner.learn(QStringLiteral("один, два три"), QStringLiteral("один два")).isEmpty());
    EXPECT_TRUE(glossary().isEmpty());
    EXPECT_FALSE(toasts.current());
}

TEST_F(HistoryEditLearnerTest, AdditionsBecomeTermsAndAKnownTermIsLeftAloneByUndo)
{
    manager.addTerm(QStringLiteral("PostgreSQL"));
    // The words differ only in case, so the edit yields the term without a variant. The term was
    // there already, and undo therefore has nothing to take back.
    const auto known = learner.learn(QStringLiteral("это postgresql"), QStringLiteral("это PostgreSQL"));
    ASSERT_EQ(known.size(), 1);
    EXPECT_FALSE(known[0].wasNewTerm);
    EXPECT_EQ(toasts.current()->message, QStringLiteral("Added to glossary: PostgreSQL · Added by you"));
    pressUndo();
    EXPECT_EQ(glossary(), QStringList{"PostgreSQL[]"});

    // Two words are inserted between unchanged ones, and each becomes a term of its own, the
    // number included. One undo removes both.
    const auto added =
        learner.learn(QStringLiteral("версия тест"), QStringLiteral("версия 2024 важный тест"));
    ASSERT_EQ(added.size(), 2);
    EXPECT_TRUE(added[0].wasNewTerm && added[1].wasNewTerm);
    EXPECT_EQ(toasts.current()->message, QStringLiteral("Added to glossary: 2024, важный · Added by you"));
    pressUndo();
    EXPECT_EQ(glossary(), QStringList{"PostgreSQL[]"});
}

TEST_F(HistoryEditLearnerTest, UndoRemovesOnlyAVariantThatLearningAdded)
{
    manager.addVariant(QStringLiteral("doctor"), QStringLiteral("доктор"));
    manager.addTerm(QStringLiteral("Kafka"));
    // Both pairs sound alike and both terms exist, but doctor already has its variant. Only кафка
    // is new, so it is all that undo may remove.
    const auto learned = learner.learn(QStringLiteral("доктор и кафка"), QStringLiteral("doctor и Kafka"));
    ASSERT_EQ(learned.size(), 2);
    EXPECT_FALSE(learned[0].variantWasNew) << "the entry already held it";
    EXPECT_TRUE(learned[1].variantWasNew);
    EXPECT_EQ(glossary(), (QStringList{"Kafka[кафка]", "doctor[доктор]"}));

    pressUndo();
    EXPECT_EQ(glossary(), (QStringList{"Kafka[]", "doctor[доктор]"}));
}

TEST_F(HistoryEditLearnerTest, UndoFindsATermWhoseIdTheServiceReplaced)
{
    learner.learn(QStringLiteral("это тест"), QStringLiteral("это Kubernetes тест"));
    // Waits until the add has been answered, because it is the answer that replaces the local id
    // with S1. Undo was set up before that, when the term still had its local id.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->calls.isEmpty() && !manager.isFlushing(); }, 2000));
    ASSERT_EQ(manager.entries().value(0).id, QStringLiteral("S1"));

    pressUndo();
    EXPECT_TRUE(glossary().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->calls.size() == 2 && !manager.isFlushing(); }, 2000));
    // The deletion must name the service's id, since the service does not know the local one.
    EXPECT_EQ(client->calls.last(), QStringLiteral("delete S1"));
}

} // namespace
