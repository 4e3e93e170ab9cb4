/*
 * Exercises the history screen against a real store, glossary, settings, clipboard fake and toasts
 * held by ScreensWorld. A test adds entries to the world, calls show(), then searches, edits,
 * deletes or clears through the view and its cards. Results are checked on several levels: the
 * list, the store, and for deletions and edits also the file on disk. Editing reaches further than
 * the entry, since a saved edit feeds the glossary and raises a toast whose action undoes that
 * learning.
 */
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HistoryList.h"
#include "Murlowe/ui/AlertOverlay.h"
#include "ScreensWorld.h"

#include <QAccessible>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HistoryViewTest : public testing::Test {
protected:
    // Builds a new view over the same world, so stored entries carry over while the query and open
    // edits do not. Cards of the former view are gone after this call.
    HistoryView& show()
    {
        view = std::make_unique<HistoryView>(world.historyServices());
        view->resize(720, 800);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // The texts after the search filter, in list order, whether or not a card exists for them.
    QStringList listed() const
    {
        QStringList texts;
        for (const HistoryEntry& entry : view->list()->entries())
            texts.append(entry.text);
        return texts;
    }

    // Finds a card by the exact text of its entry. The result is null when the search hides the
    // entry, and may be null when it lies outside the part in view, so callers assert it first.
    // With equal texts the first one wins.
    EntryCard* card(const QString& text) const
    {
        for (const HistoryEntry& entry : view->list()->entries())
            if (entry.text == text)
                return view->list()->cardFor(entry.id);
        return nullptr;
    }

    // Read afresh on each call, so a check sees what was written out rather than what the store
    // holds in memory. A file that cannot be opened gives an empty array, which differs from the
    // "[]" of a cleared history.
    QByteArray historyFile() const
    {
        QFile file(world.store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScreensWorld world;
    std::unique_ptr<HistoryView> view;
};

TEST_F(HistoryViewTest, SearchIgnoresLetterCaseButNotSpacesOrAccents)
{
    // The number is the entry's age: the larger it is, the further down the entry stands, so the
    // one added with 10 is listed first.
    world.addEntry(QStringLiteral("Позвони маме"), 30);
    world.addEntry(QStringLiteral("call the Office"), 20);
    world.addEntry(QStringLiteral("café au lait"), 10);
    HistoryView& history = show();
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"МАМЕ", {"Позвони маме"}},
        {"office", {"call the Office"}},
        {"office ", {}}, // the text ends with the word
        {" ", {"café au lait", "call the Office", "Позвони маме"}},
        {"cafe", {}},
        {"", {"café au lait", "call the Office", "Позвони маме"}},
    };
    for (const auto& c : cases) {
        history.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(listed(), c.expected) << c.query;
        EXPECT_EQ(history.isEmptyStateShown(), c.expected.isEmpty()) << c.query;
        // The count and the clear button speak of the whole history, not of the matches, so they
        // stay the same even when a query finds nothing.
        EXPECT_EQ(history.countText(), QStringLiteral("Records: 3"));
        EXPECT_TRUE(history.clearAllButton()->isVisible());
    }
}

TEST_F(HistoryViewTest, AnEmptyHistoryShowsTheEmptyStateWithoutClearAll)
{
    HistoryView& history = show();
    EXPECT_TRUE(history.isEmptyStateShown());
    EXPECT_EQ(history.countText(), QStringLiteral("Records: 0"));
    EXPECT_FALSE(history.clearAllButton()->isVisible());
    // The search field remains even with nothing to search.
    EXPECT_TRUE(history.findChild<QLineEdit*>(QStringLiteral("history.search"))->isVisible());
}

TEST_F(HistoryViewTest, DeletingTheOnlyMatchDuringASearchKeepsTheQuery)
{
    world.addEntry(QStringLiteral("keep me"), 20);
    world.addEntry(QStringLiteral("remove me"), 10);
    HistoryView& history = show();
    history.setQuery(QStringLiteral("remove"));
    EntryCard* target = card(QStringLiteral("remove me"));
    ASSERT_TRUE(target);
    // The entry was the only match, so the empty state appears although "keep me" is still stored;
    // the query must survive that, and the count of 1 tells the two kinds of emptiness apart.
    target->deleteEntry();
    EXPECT_TRUE(history.isEmptyStateShown());
    EXPECT_EQ(history.query(), QStringLiteral("remove"));
    EXPECT_EQ(history.countText(), QStringLiteral("Records: 1"));
    EXPECT_FALSE(historyFile().contains("remove me"));
}

TEST_F(HistoryViewTest, ClearAllAsksFirstAndCancelKeepsEverything)
{
    world.addEntry(QStringLiteral("one"), 20);
    world.addEntry(QStringLiteral("two"), 10);
    HistoryView& history = show();

    history.clearAllButton()->click();
    AlertOverlay* question = history.clearConfirmation();
    ASSERT_TRUE(question);
    // Asked in the window itself, in the middle of it, the question as well as its explanation.
    EXPECT_EQ(question->titleText(), L(QStringLiteral("history.clear.confirm.title")));
    EXPECT_EQ(question->messageText(), L(QStringLiteral("history.clear.confirm.message")));
    EXPECT_TRUE(question->card()->isVisible());
    QWidget* window = history.window();
    // The card's centre is mapped into window coordinates because its own rectangle starts at its
    // own corner. A difference of 2 pixels is allowed for rounding.
    const QPoint middle = question->card()->mapTo(window, question->card()->rect().center());
    EXPECT_LE((middle - window->rect().center()).manhattanLength(), 2)
        << middle.x() << "," << middle.y() << " in " << window->width() << "x" << window->height();
    history.clearConfirmation()
        ->findChild<QPushButton*>(QStringLiteral("history.clearConfirm.cancel"))
        ->click();
    QCoreApplication::processEvents();
    // Cancelling must leave both entries in the store.
    EXPECT_EQ(world.store.totalDictations(), 2);

    // Asks a second time after the cancel, which also shows that the first question did not block
    // a new one. The overlay is fetched again instead of reusing the earlier pointer, which may no
    // longer be valid.
    history.clearAllButton()->click();
    ASSERT_TRUE(history.clearConfirmation());
    history.clearConfirmation()
        ->findChild<QPushButton*>(QStringLiteral("history.clearConfirm.clear"))
        ->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(world.store.totalDictations(), 0);
    EXPECT_TRUE(history.isEmptyStateShown());
    EXPECT_FALSE(history.clearAllButton()->isVisible());
    EXPECT_EQ(history.countText(), QStringLiteral("Records: 0"));
    // Clearing writes an empty JSON array to disk, so the old texts are not left behind in the
    // file.
    EXPECT_EQ(historyFile(), QByteArray("[]"));
}

TEST_F(HistoryViewTest, SaveIsOfferedOnlyForAChangedNonBlankText)
{
    world.addEntry(QStringLiteral("hello world"), 10);
    show();
    EntryCard* entryCard = card(QStringLiteral("hello world"));
    ASSERT_TRUE(entryCard);
    entryCard->beginEdit();
    EXPECT_EQ(entryCard->draft(), QStringLiteral("hello world"));
    // Two blank drafts and two that equal the stored text once the spaces and line break around
    // them are trimmed. None counts as a change.
    for (const char* draft : {"", "   \n ", "hello world", "  hello world \n"}) {
        entryCard->setDraft(QString::fromUtf8(draft));
        EXPECT_FALSE(entryCard->canSave()) << draft;
        // Called despite canSave() being false: saving has to refuse by itself and keep the editor
        // open, not rely on a disabled button.
        entryCard->saveEdit();
        EXPECT_TRUE(entryCard->isEditing()) << draft;
    }
    // Counted before trimming and by visible characters: three spaces, the flag, "h" and "i" make
    // 6. The flag is two code points and four UTF-16 units, so the string's own length would be 9.
    entryCard->setDraft(QStringLiteral(" 🇷🇺 hi "));
    EXPECT_EQ(entryCard->footerText(), QStringLiteral("6 characters")); // the flag counts once
    entryCard->cancelEdit();
    EXPECT_EQ(world.store.entries()[0].text, QStringLiteral("hello world"));
    // Starts over after the cancel, so a draft left in the card would show up here.
    entryCard->beginEdit();
    EXPECT_EQ(entryCard->draft(), QStringLiteral("hello world")) << "a new edit starts from the stored text";
}

TEST_F(HistoryViewTest, TheCharacterCountTakesThePluralFormOfItsLanguage)
{
    // Russian picks the form by the last digits: 1 and 21 take the singular, 3 the second form and
    // 5 the third. 11 also ends in 1 but takes the third form, so a rule looking at the last digit
    // alone would fail there.
    world.addEntry(QStringLiteral("hello world"), 10);
    const struct {
        AppLanguage language;
        const char* draft;
        const char* footer;
    } cases[] = {
        {AppLanguage::En, "a", "1 character"},
        {AppLanguage::En, "ab", "2 characters"},
        {AppLanguage::En, "abcde", "5 characters"},
        {AppLanguage::Ru, "a", "1 символ"},
        {AppLanguage::Ru, "abc", "3 символа"},
        {AppLanguage::Ru, "abcde", "5 символов"},
        {AppLanguage::Ru, "abcdefghijk", "11 символов"},
        {AppLanguage::Ru, "абвгдеёжзийклмнопрсту", "21 символ"},
    };
    for (const auto& [language, draft, footer] : cases) {
        // The language is set before the view is built, so the texts are made in it from the
        // start.
        world.useLanguage(language);
        show();
        EntryCard* entryCard = card(QStringLiteral("hello world"));
        ASSERT_TRUE(entryCard);
        entryCard->beginEdit();
        entryCard->setDraft(QString::fromUtf8(draft));
        EXPECT_EQ(entryCard->footerText(), QString::fromUtf8(footer));
        entryCard->cancelEdit();
    }
    // The last case leaves Russian selected, and the language would otherwise carry over beyond
    // this test.
    world.useLanguage(AppLanguage::En);
}

TEST_F(HistoryViewTest, ASavedEditIsStoredTrimmedAndTeachesTheGlossaryWithUndo)
{
    world.addEntry(QStringLiteral("позвони доктор Смиту"), 10);
    HistoryView& history = show();
    history.setQuery(QStringLiteral("доктор"));
    EntryCard* entryCard = card(QStringLiteral("позвони доктор Смиту"));
    ASSERT_TRUE(entryCard);
    entryCard->beginEdit();
    // One word differs besides the outer blanks, so the edit gives a single pair to learn:
    // "доктор" was heard, "doctor" was meant.
    entryCard->setDraft(QStringLiteral("  позвони doctor Смиту \n"));
    ASSERT_TRUE(entryCard->canSave());
    entryCard->saveEdit();

    EXPECT_EQ(world.store.entries()[0].text, QStringLiteral("позвони doctor Смиту"));
    EXPECT_TRUE(historyFile().contains("позвони doctor Смиту"));
    // The search for "доктор" is still active, so the saved entry drops out of the list at once,
    // though it stays in the store.
    EXPECT_TRUE(listed().isEmpty()) << "the new text no longer matches the search";
    ASSERT_EQ(world.glossary.entries().size(), 1);
    EXPECT_EQ(world.glossary.entries()[0].term, QStringLiteral("doctor"));
    // The corrected word becomes the term and the word it replaced its variant.
    EXPECT_EQ(world.glossary.entries()[0].variants, QStringList{"доктор"});
    ASSERT_TRUE(world.toasts.current() && world.toasts.current()->action);
    EXPECT_EQ(world.toasts.current()->kind, Toast::Kind::Success);

    // The toast's action takes back the learned term but not the edit: the entry keeps its new
    // text.
    world.toasts.performAction();
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.glossary.entries().isEmpty());
    EXPECT_EQ(world.store.entries()[0].text, QStringLiteral("позвони doctor Смиту"));
}

// The list hands the same card the edited entry: the second save learns from the text it shows.
TEST_F(HistoryViewTest, TwoEditsInARowOfOneCardLearnOnlyFromTheLatestText)
{
    world.addEntry(QStringLiteral("deploy now"), 10);
    show();
    EntryCard* entryCard = card(QStringLiteral("deploy now"));
    ASSERT_TRUE(entryCard);
    // The first edit adds "Kubernetes", the second "with Terraform". Measured against the original
    // "deploy now", the second would report Kubernetes again.
    const QStringList edits{QStringLiteral("deploy Kubernetes now"),
                            QStringLiteral("deploy Kubernetes now with Terraform")};
    for (const QString& edit : edits) {
        entryCard->beginEdit();
        entryCard->setDraft(edit);
        entryCard->saveEdit();
        QCoreApplication::processEvents();
        // Comparing pointers proves that the card was reused, which is the case in which an
        // outdated entry could linger inside it.
        ASSERT_EQ(card(edit), entryCard) << "the list keeps the card and hands it the edited entry";
    }
    EXPECT_EQ(world.store.entries()[0].text, edits[1]);
    ASSERT_TRUE(world.toasts.current());
    // The toast names just the two words of the second edit.
    EXPECT_EQ(world.toasts.current()->message,
              L("history.edit.added_to_glossary", QStringLiteral("with, Terraform")) + QStringLiteral(" · ") +
                  L("glossary.provenance.addition"));
    QStringList terms;
    for (const GlossaryEntry& entry : world.glossary.entries())
        terms.append(entry.term);
    // The latest learned term stands first, so the order is the reverse of learning.
    EXPECT_EQ(terms, (QStringList{"Terraform", "with", "Kubernetes"}));
}

TEST_F(HistoryViewTest, CopyPutsTheStoredTextOnTheClipboardAndActionsNeedThePointer)
{
    world.addEntry(QStringLiteral("copy this"), 10);
    show();
    EntryCard* entryCard = card(QStringLiteral("copy this"));
    ASSERT_TRUE(entryCard);
    EXPECT_FALSE(entryCard->actionsOffered());
    // A made-up enter event stands in for the pointer, so the test doesn't depend on where the
    // real one is. sendEvent delivers it directly, without the event loop.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(entryCard, &enter);
    EXPECT_TRUE(entryCard->actionsOffered());
    auto* copy = entryCard->findChild<QAbstractButton*>(QStringLiteral("history.action.copy"));
    // An icon-only button: a screen reader reads its tip as its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(copy)->text(QAccessible::Name), L("history.action.copy"));
    copy->click();
    EXPECT_EQ(world.clipboard.texts, QStringList{"copy this"});
    // No leave event was sent, so it is the editing that withdraws the actions here.
    entryCard->beginEdit();
    EXPECT_FALSE(entryCard->actionsOffered());
    EXPECT_EQ(entryCard->borderWidth(), 1.5);
}

TEST_F(HistoryViewTest, TheNoticeFollowsTheSaveHistorySetting)
{
    world.addEntry(QStringLiteral("older entry"), 10);
    HistoryView& history = show();
    EXPECT_EQ(history.noticeText(), L(QStringLiteral("history.privacy_notice")));
    // The open view follows the setting without being rebuilt. Switching saving off changes the
    // notice and leaves the entries already stored in place.
    world.settings.setSaveHistory(false);
    EXPECT_EQ(history.noticeText(), L(QStringLiteral("history.saving_disabled_notice")));
    EXPECT_EQ(listed(), QStringList{"older entry"});
}

TEST_F(HistoryViewTest, ALongHistoryMakesCardsOnlyForWhatIsInView)
{
    for (int i = 0; i < 600; ++i)
        world.addEntry(QStringLiteral("dictation number %1 with a few words").arg(i), 600 - i);
    HistoryView& history = show();
    EXPECT_EQ(history.list()->entries().size(), 600);
    EXPECT_GT(history.list()->cardCount(), 0);
    // With 600 entries in a view 800 pixels high, a limit of 40 leaves room for some spare cards
    // around the visible ones but fails if cards are made for the whole list.
    EXPECT_LT(history.list()->cardCount(), 40);
    history.list()->verticalScrollBar()->setValue(history.list()->verticalScrollBar()->maximum());
    EXPECT_TRUE(history.list()->cardFor(world.store.entries().last().id));
    // After scrolling to the end, the last entry has gained a card and the first has lost its own,
    // so cards don't pile up as the user scrolls.
    EXPECT_FALSE(history.list()->cardFor(world.store.entries().first().id));
}

} // namespace
