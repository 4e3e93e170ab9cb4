/*
 * Drives the glossary screen and the term sheet as a user would, then checks the widgets, the
 * manager, the store and the calls recorded by a scripted client. Widgets are found by object
 * name, and most input is a directly emitted signal or a method call instead of real mouse and key
 * events. The fixture builds the view on first use, so a test can seed data before or after the
 * view exists. Refreshes, sending and animations finish later, so tests wait for them with
 * `qWaitFor`, which keeps the event loop running.
 */
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary_views/EntryRow.h"
#include "Murlowe/glossary_views/GlossaryEditorView.h"
#include "Murlowe/glossary_views/TermDetailSheet.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "ScriptedGlossaryClient.h"
#include "tests/support/QtPrinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GlossaryScreenTest : public testing::Test {
protected:
    // The language is shared by the whole process, and several tests compare English text such as
    // "21 terms", so each test sets it afresh.
    GlossaryScreenTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    // Creates the view on the first call. Tests that use `m_view` directly must call this first,
    // and whatever the manager holds at that moment is what the new view starts from.
    GlossaryEditorView& editor()
    {
        if (!m_view) {
            m_view = std::make_unique<GlossaryView>(manager);
            m_view->resize(720, 640);
        }
        return *m_view->editor();
    }

    QList<EntryRow*> rows() { return editor().findChildren<EntryRow*>(); }

    // Returns null when no descendant has that name and type, which lets a test use it as a check
    // for existence.
    template <typename T = QWidget> T* child(QWidget& parent, const char* name)
    {
        return parent.findChild<T*>(QString::fromLatin1(name));
    }

    // Order matters: the manager is built from the store and client above it, and the view from
    // the manager. Destruction runs in reverse, so the view goes before the manager it was given.
    QTemporaryDir m_dir;
    GlossaryStore store{m_dir.filePath(QStringLiteral("glossary.json"))};
    std::shared_ptr<ScriptedGlossaryClient> client = std::make_shared<ScriptedGlossaryClient>();
    GlossaryManager manager{store,
                            std::make_unique<GlossaryOutbox>(m_dir.filePath(QStringLiteral("outbox.json"))),
                            client, [] { return std::unique_ptr<NetworkPathSource>(); }};
    std::unique_ptr<GlossaryView> m_view;
};

TEST_F(GlossaryScreenTest, EmptyGlossaryShowsTheEmptyStateTipAndAddButtonButNoCount)
{
    editor();
    m_view->show();
    // `isVisibleTo` tells whether a widget would show if the given ancestor did, so these checks
    // do not depend on a window being on screen.
    EXPECT_TRUE(child(editor(), "glossary.empty")->isVisibleTo(m_view.get()));
    EXPECT_TRUE(child(editor(), "glossary.add")->isVisibleTo(m_view.get()));
    EXPECT_FALSE(child(editor(), "glossary.count")->isVisibleTo(m_view.get()));
    EXPECT_TRUE(rows().isEmpty());
}

// `canSave` and `formStaysOpen` are separate because a term can be accepted by the button and
// still add nothing, as the line break case shows.
struct SaveCase {
    const char* name;
    QString typed;
    bool canSave;
    bool formStaysOpen;
    QStringList terms;
};

class GlossaryAddForm : public GlossaryScreenTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(GlossaryAddForm, SavesTheTrimmedTermOrKeepsTheFormOpen)
{
    const SaveCase& c = GetParam();
    editor().showAddForm();
    EXPECT_FALSE(child(editor(), "glossary.add")->isVisibleTo(m_view.get()));
    editor().setNewTerm(c.typed);
    EXPECT_EQ(child(editor(), "glossary.save")->isEnabled(), c.canSave);
    EXPECT_EQ(UnsavedInput::isOpen(), c.canSave) << "a typed term holds back a restart";
    // Return takes the same path as the button but is not blocked by its disabled state, so the
    // form itself must refuse blank input.
    emit child<QLineEdit>(editor(), "glossary.field")->returnPressed();
    editor().saveNew(); // a second quick save finds the field empty
    EXPECT_FALSE(UnsavedInput::isOpen());
    EXPECT_EQ(editor().isAddingShown(), c.formStaysOpen);
    // Refused text stays in the field exactly as typed, while an accepted term leaves the field
    // empty.
    EXPECT_EQ(editor().newTerm(), c.formStaysOpen ? c.typed : QString());
    QStringList terms;
    for (const auto& entry : manager.entries())
        terms.append(entry.term);
    EXPECT_EQ(terms, c.terms);
    EXPECT_EQ(child(editor(), "glossary.add")->isVisibleTo(m_view.get()), !c.formStaysOpen);
}

// Spaces and tabs alone keep Save disabled and the form open. A line break counts as input, so "\n
// " enables Save, closes the form and yet leaves the glossary empty. " \tKafka  " is stored once
// as "Kafka", even though save runs twice.
INSTANTIATE_TEST_SUITE_P(Fields, GlossaryAddForm,
                         testing::Values(SaveCase{"padded_term", " \tKafka  ", true, false, {"Kafka"}},
                                         SaveCase{"blank", " \t ", false, true, {}},
                                         SaveCase{"line_break_only", "\n ", true, false, {}}),
                         [](const testing::TestParamInfo<SaveCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(GlossaryScreenTest, TheAddFormGrowsOpenAndShrinksAway)
{
    QWidget* form = child(editor(), "glossary.addForm");
    m_view->show();
    ASSERT_TRUE(form->isHidden());
    editor().showAddForm();
    EXPECT_FALSE(form->isHidden());
    // Opening animates the maximum height. A limit below the size hint right after the call proves
    // that growth has begun, and `QWIDGETSIZE_MAX` marks its end, when the limit is lifted.
    EXPECT_LT(form->maximumHeight(), form->sizeHint().height()) << "the form opened without growing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->maximumHeight() == QWIDGETSIZE_MAX; }, 2000));

    editor().cancelAdd();
    // The logical state flips at once while the widget stays until the shrinking ends, so
    // `isAddingShown()` and `isHidden()` can disagree for a while.
    EXPECT_FALSE(editor().isAddingShown());
    EXPECT_FALSE(form->isHidden()) << "the form vanished without shrinking";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isHidden(); }, 2000));
    // Opened again half-way through closing, it grows from where it stood.
    editor().showAddForm();
    editor().cancelAdd();
    editor().showAddForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->maximumHeight() == QWIDGETSIZE_MAX; }, 2000));
    // The interrupted closing must not hide the form once the reopening has finished.
    EXPECT_FALSE(form->isHidden());
}

TEST_F(GlossaryScreenTest, CancelClearsTheField)
{
    editor().showAddForm();
    editor().setNewTerm(QStringLiteral("draft"));
    ASSERT_TRUE(UnsavedInput::isOpen());
    // Cancelling must both empty the field and release the unsaved-input mark; otherwise the draft
    // would return on the next opening or keep holding back a restart.
    emit child<QPushButton>(editor(), "glossary.cancel")->clicked();
    EXPECT_FALSE(editor().isAddingShown());
    EXPECT_FALSE(UnsavedInput::isOpen()) << "nothing typed is left to lose";
    editor().showAddForm();
    EXPECT_TRUE(editor().newTerm().isEmpty());
    EXPECT_FALSE(child(editor(), "glossary.save")->isEnabled());
}

TEST_F(GlossaryScreenTest, RowsCountTheirVariantsAndDeleteAtOnceFromUnderThePointer)
{
    QList<GlossaryEntry> entries{
        {"S1", "Kafka", {}}, {"S2", "Docker", {"докер"}}, {"S3", "Redis", {"a", "b"}}};
    // Adds S4 to S21, 18 entries with five variants each, which makes 21 with the three above.
    for (int i = 4; i <= 21; ++i)
        entries.append({QStringLiteral("S%1").arg(i), QStringLiteral("T%1").arg(i), QStringList(5, "v")});
    store.replaceAll(entries);
    manager.refreshFromServer(); // the scripted service is empty: only a re-publish is awaited
    // Filled before the second refresh starts, so that refresh brings back the same 21 entries.
    client->server = entries;
    QFuture<void> refreshed = manager.refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));

    // The view is first created here, after the refresh, so its rows and count must come from what
    // the manager already holds and not from a later change signal.
    EXPECT_EQ(child<QLabel>(editor(), "glossary.count")->text(), QStringLiteral("21 terms"));
    ASSERT_EQ(rows().size(), 21);
    EXPECT_EQ(EntryRow::caption(entries[0]), QStringLiteral("No variants yet"));
    EXPECT_EQ(EntryRow::caption(entries[1]), QStringLiteral("1 variant"));
    EXPECT_EQ(EntryRow::caption(entries[2]), QStringLiteral("2 variants"));

    // Rows are expected in entry order, which makes index 1 the Docker row.
    EntryRow* docker = rows()[1];
    auto* deleteButton = child<QAbstractButton>(*docker, "glossary.row.delete");
    EXPECT_FALSE(deleteButton->isVisibleTo(docker));
    docker->setHovering(true);
    EXPECT_TRUE(deleteButton->isVisibleTo(docker));
    docker->setHovering(false);
    EXPECT_FALSE(deleteButton->isVisibleTo(docker));
    // The signal can be emitted although the button is hidden again. Unlike the sheet, a row
    // deletes without asking, so the count drops from 21 to 20 within this call. The row pointers
    // are not used after it, because the row may be gone.
    emit deleteButton->clicked();
    EXPECT_EQ(manager.entries().size(), 20);
    EXPECT_FALSE(std::any_of(manager.entries().cbegin(), manager.entries().cend(),
                             [](const GlossaryEntry& e) { return e.id == QStringLiteral("S2"); }));
}

TEST_F(GlossaryScreenTest, ClickingARowOpensItsSheetAndClosingClearsTheSelection)
{
    store.replaceAll({{"S1", "Kafka", {"кафка"}}});
    manager.refreshFromServer();
    client->server = store.all();
    editor();
    m_view->show();
    // Showing the view starts a refresh of its own, and the server now holds the same entry, so
    // waiting for one row is enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, 2000));
    emit rows()[0]->clicked();
    ASSERT_TRUE(editor().selectedEntry());
    EXPECT_EQ(editor().selectedEntry()->id, QStringLiteral("S1"));
    ASSERT_TRUE(editor().sheet());
    // The close button belongs to the sheet it closes. The selection and the sheet pointer must
    // both be cleared by the time the signal returns.
    emit child<QAbstractButton>(*editor().sheet(), "termSheet.close")->clicked();
    EXPECT_FALSE(editor().selectedEntry());
    EXPECT_FALSE(editor().sheet());
}

TEST_F(GlossaryScreenTest, EveryShowingStartsARefresh)
{
    editor();
    m_view->show();
    m_view->hide();
    m_view->show();
    // Two showings with a hide between them give exactly two "glossary" calls, so hiding makes
    // none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->calls.count(QStringLiteral("glossary")) == 2; }, 2000));
}

// Adds a standalone sheet to the screen fixture. The sheet is destroyed before the base members,
// so the manager outlives it. `closes` counts close callbacks, and `closeOrder` records them
// alongside other events a test adds.
class TermSheetTest : public GlossaryScreenTest {
protected:
    // Each call replaces the previous sheet, so pointers to the old one's children must not be
    // kept across calls.
    TermDetailSheet& sheet(const GlossaryEntry& entry)
    {
        m_sheet = std::make_unique<TermDetailSheet>(manager, entry, [this] {
            ++closes;
            closeOrder.append(QStringLiteral("close"));
        });
        return *m_sheet;
    }

    // Needs a sheet made by `sheet()` beforehand.
    void type(const QString& text) { child<QLineEdit>(*m_sheet, "termSheet.field")->setText(text); }

    std::unique_ptr<TermDetailSheet> m_sheet;
    int closes = 0;
    QStringList closeOrder;
};

struct AddCase {
    const char* name;
    QString typed;
    bool canAdd;
};

class TermSheetCanAdd : public TermSheetTest, public testing::WithParamInterface<AddCase> {};

TEST_P(TermSheetCanAdd, AcceptsOnlyANewVariant)
{
    store.replaceAll({{"S1", "Kubernetes", {"Kube"}}});
    manager.refreshFromServer();
    client->server = store.all();
    QFuture<void> refreshed = manager.refreshFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));
    sheet({"S1", "Kubernetes", {"Kube"}});
    type(GetParam().typed);
    EXPECT_EQ(m_sheet->canAdd(), GetParam().canAdd);
    EXPECT_EQ(child(*m_sheet, "termSheet.add")->isEnabled(), GetParam().canAdd);
    // Emitted even when adding is not allowed, since the Return key must obey the same rule as the
    // button. Untouched text shows that it did.
    emit child<QLineEdit>(*m_sheet, "termSheet.field")->returnPressed();
    if (!GetParam().canAdd) {
        EXPECT_EQ(child<QLineEdit>(*m_sheet, "termSheet.field")->text(), GetParam().typed)
            << "Return does nothing";
    }
}

// Comparison ignores case and surrounding blanks, against both the term and its variants: "
// kubernetes " matches the term and " kube\t" matches "Kube". Line breaks alone pass this check,
// although adding them creates no variant.
INSTANTIATE_TEST_SUITE_P(
    Fields, TermSheetCanAdd,
    testing::Values(AddCase{"the_term_itself", "  kubernetes ", false},
                    AddCase{"a_known_variant", " kube\t", false}, AddCase{"blank", " \t ", false},
                    AddCase{"new_variant", "Kubr", true}, AddCase{"line_breaks_only", "\n\n", true}),
    [](const testing::TestParamInfo<AddCase>& param) { return std::string(param.param.name); });

TEST_F(TermSheetTest, FirstAndLastVariantSwitchProvenanceListAndCount)
{
    const auto added = manager.addTerm(QStringLiteral("Kubernetes"));
    sheet(added->entry);
    auto* count = child<QLabel>(*m_sheet, "termSheet.count");
    EXPECT_EQ(child<QLabel>(*m_sheet, "termSheet.provenance")->text(),
              L(QStringLiteral("glossary.provenance.addition")));
    // Only existence is checked here; the label with the count is there too but hidden while there
    // are no variants.
    EXPECT_TRUE(child(*m_sheet, "termSheet.empty"));
    EXPECT_FALSE(count->isVisibleTo(m_sheet.get()));

    type(QStringLiteral(" Kubr "));
    // One added variant changes four things together: the field is cleared, the trimmed "Kubr" is
    // listed, the provenance text switches and the count appears as "1". The sheet stays open.
    m_sheet->addVariant();
    EXPECT_TRUE(child<QLineEdit>(*m_sheet, "termSheet.field")->text().isEmpty());
    EXPECT_EQ(m_sheet->variants(), QStringList{"Kubr"});
    EXPECT_EQ(child<QLabel>(*m_sheet, "termSheet.provenance")->text(),
              L(QStringLiteral("glossary.provenance.misrecognition")));
    EXPECT_TRUE(count->isVisibleTo(m_sheet.get()));
    EXPECT_EQ(count->text(), QStringLiteral("1"));
    EXPECT_EQ(closes, 0);

    m_sheet->removeVariant(QStringLiteral("Kubr"));
    // Lets queued work run before the sheet is checked for its return to the state without
    // variants.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_sheet->variants().isEmpty());
    EXPECT_FALSE(count->isVisibleTo(m_sheet.get()));
    EXPECT_EQ(child<QLabel>(*m_sheet, "termSheet.provenance")->text(),
              L(QStringLiteral("glossary.provenance.addition")));

    type(QStringLiteral("\n"));
    m_sheet->addVariant();
    EXPECT_TRUE(child<QLineEdit>(*m_sheet, "termSheet.field")->text().isEmpty());
    EXPECT_TRUE(m_sheet->variants().isEmpty()) << "the manager trims line breaks away";
}

TEST_F(TermSheetTest, FollowsTheTermWhenItsIdChanges)
{
    const auto added = manager.addVariant(QStringLiteral("Kafka"), QStringLiteral("кафка"));
    sheet(added->entry);
    // Both conditions are needed: the manager may also be idle before sending has started, so a
    // recorded call proves that it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->calls.isEmpty() && !manager.isFlushing(); }, 2000));
    EXPECT_EQ(m_sheet->currentId(), QStringLiteral("S1"));
    m_sheet->removeVariant(QStringLiteral("кафка"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->calls.size() == 2 && !manager.isFlushing(); }, 2000));
    // The removal must go out under S1, the id the term got after the sheet was opened, and not
    // under the one in the entry the sheet was given.
    EXPECT_EQ(client->calls.last(), QStringLiteral("removeVariant S1 кафка"));
}

TEST_F(TermSheetTest, DeleteAsksFirstThenDeletesOnceAndCloses)
{
    store.replaceAll({{"S1", "Kafka", {}}, {"S2", "Redis", {}}});
    sheet({"S1", "Kafka", {}});
    emit child<QAbstractButton>(*m_sheet, "termSheet.delete")->clicked();
    EXPECT_TRUE(m_sheet->isDeleteConfirmShown());
    emit child<QAbstractButton>(*m_sheet, "termSheet.confirm.cancel")->clicked();
    EXPECT_FALSE(m_sheet->isDeleteConfirmShown());
    EXPECT_EQ(store.all().size(), 2);
    EXPECT_EQ(closes, 0);

    // Connected only now, so the list records nothing from the cancelled attempt.
    QObject::connect(&manager, &GlossaryManager::entriesChanged,
                     [this] { closeOrder.append(QStringLiteral("deleted")); });
    emit child<QAbstractButton>(*m_sheet, "termSheet.delete")->clicked();
    emit child<QAbstractButton>(*m_sheet, "termSheet.confirm.delete")->clicked();
    // Comparing the whole list proves the order and the number at once: one change signal, then
    // one close. A repeated deletion or close would add an entry.
    EXPECT_EQ(closeOrder, (QStringList{"deleted", "close"}));
    EXPECT_EQ(store.all(), (QList<GlossaryEntry>{{"S2", "Redis", {}}}));
}

// Pictures of the screens in both languages, for a person to look at.
TEST_F(TermSheetTest, Screenshots)
{
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots/glossary");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        const QString code = LocalizationCenter::shared().tableCode();
        // Writes files such as "screen-empty-" followed by the table code. Only a failed save
        // fails the test; the pictures are not compared with anything.
        const auto save = [&](QWidget& widget, const QString& name) {
            const QString path = folder + QStringLiteral("/%1-%2.png").arg(name, code);
            EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
        };

        // The second pass would otherwise start with the four terms left by the first, and the
        // empty screen could not be pictured.
        client->server.clear();
        QFuture<void> emptied = manager.refreshFromServer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return emptied.isFinished(); }, 2000));
        // A new view is built after the language switch, so its texts are created in that
        // language.
        m_view = std::make_unique<GlossaryView>(manager);
        m_view->resize(720, 640);
        m_view->show();
        // Gives pending layout and update events a chance to run before the widget is grabbed.
        QCoreApplication::processEvents();
        save(*m_view, QStringLiteral("screen-empty"));

        client->server = {{"S1", "Kubernetes", {"кубер", "Кубернетис", "kuber"}},
                          {"S2", "PostgreSQL", {"постгрес"}},
                          {"S3", "Murlowe", {}},
                          {"S4", "Docker Compose", {"докер компоуз", "docker composer"}}};
        QFuture<void> refreshed = manager.refreshFromServer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, 2000));
        QCoreApplication::processEvents();
        rows()[0]->setHovering(true);
        save(*m_view, QStringLiteral("screen-terms"));
        rows()[0]->setHovering(false);

        editor().showAddForm();
        editor().setNewTerm(QStringLiteral("Grafana"));
        QWidget* form = child(editor(), "glossary.addForm");
        // Waits for the form to open fully, or the picture would catch it partly grown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->maximumHeight() == QWIDGETSIZE_MAX; }, 2000));
        QCoreApplication::processEvents();
        save(*m_view, QStringLiteral("screen-add-form"));
        editor().cancelAdd();

        sheet(manager.entries()[0]);
        m_sheet->show();
        QCoreApplication::processEvents();
        save(*m_sheet, QStringLiteral("sheet-variants"));
        m_sheet->setDeleteConfirmShown(true);
        save(*m_sheet, QStringLiteral("sheet-confirm"));
        // The third entry has no variants, so this sheet shows its empty state, with text typed in
        // the field.
        sheet(manager.entries()[2]);
        m_sheet->show();
        type(QStringLiteral("мурлоу"));
        QCoreApplication::processEvents();
        save(*m_sheet, QStringLiteral("sheet-empty"));
        m_sheet.reset();
        m_view.reset();
    }
    // Puts the shared language back for whatever runs later in the same process.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
}

} // namespace
