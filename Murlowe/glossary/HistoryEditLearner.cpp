/*
 * Learns glossary terms and variants from the edits made to a dictated text, and offers to undo
 * them. saveEdit stores the new text and hands both versions to learn, which turns each correction
 * into a call on the manager and records what that call really added. The toast's action passes
 * these records to undo, which takes back only what was new.
 */
#include "Murlowe/glossary/HistoryEditLearner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/glossary/WordCorrections.h"

#include <algorithm>

namespace {

// Returns the first entry that matches either way, so an earlier entry with the term wins over a
// later one with the id. A null id leaves only the term to match. The pointer leads into the given
// list and is valid only until that list changes.
const GlossaryEntry* findEntry(const QList<GlossaryEntry>& entries, const QString& id, const QString& term)
{
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const GlossaryEntry& entry) {
        return (!id.isNull() && entry.id == id) || Unicode::equalIgnoringCase(entry.term, term);
    });
    return found == entries.cend() ? nullptr : &*found;
}

bool holdsVariant(const GlossaryEntry* entry, const QString& variant)
{
    if (!entry)
        return false;
    // The term itself counts as held, because the store does not record a variant equal to its
    // term.
    return Unicode::equalIgnoringCase(entry->term, variant) ||
           std::any_of(entry->variants.cbegin(), entry->variants.cend(), [&](const QString& existing) {
               return Unicode::equalIgnoringCase(existing, variant);
           });
}

} // namespace

HistoryEditLearner::HistoryEditLearner(GlossaryManager& manager, ToastCenter& toasts, Similarity similar)
    : m_manager(manager), m_toasts(toasts), m_similar(std::move(similar))
{
}

void HistoryEditLearner::saveEdit(DictationStore& history, const HistoryEntry& entry, const QString& newText)
{
    // Copied before the update, so the comparison has the old text even if the entry refers to
    // data the update changes.
    const QString oldText = entry.text;
    history.updateText(entry, newText);
    learn(oldText, newText);
}

QList<HistoryEditLearner::Learned> HistoryEditLearner::learn(const QString& oldText, const QString& newText)
{
    QList<Learned> changes;
    for (const CorrectionPair& pair : WordCorrections::corrections(oldText, newText)) {
        std::optional<GlossaryManager::AddResult> result;
        bool variantWasNew = false;
        // With nothing misrecognized, the corrected text is learned as a term of its own. A
        // replaced word is learned as a variant only if the two are similar; otherwise the pair is
        // skipped.
        if (pair.misrecognized.isEmpty()) {
            result = m_manager.addTerm(pair.corrected);
        } else if (m_similar(pair.misrecognized, pair.corrected)) {
            // Must be asked before addVariant, after which the variant would be found every time
            // and undo would never remove it.
            variantWasNew =
                !holdsVariant(findEntry(m_manager.entries(), QString(), pair.corrected), pair.misrecognized);
            result = m_manager.addVariant(pair.corrected, pair.misrecognized);
        } else {
            continue;
        }
        if (!result)
            continue;
        // The id is the one the entry has now, and the term is stored with it because the id may
        // be replaced later.
        changes.append({result->entry.id, result->entry.term,
                        pair.misrecognized.isEmpty() ? std::nullopt : std::optional(pair.misrecognized),
                        result->wasNewTerm, variantWasNew});
    }
    if (changes.isEmpty())
        return changes;

    // The action captures the manager and a copy of the changes, not this object, so it does not
    // depend on the learner still existing.
    GlossaryManager& manager = m_manager;
    m_toasts.showWithAction(Toast::Kind::Success, noticeText(changes), L(QStringLiteral("toast.undo")),
                            [&manager, changes] { undo(manager, changes); });
    return changes;
}

void HistoryEditLearner::undo(GlossaryManager& manager, const QList<Learned>& changes)
{
    // Queued on the manager, the work runs from the event loop of its thread after the toast's
    // action has returned, and is dropped if the manager is destroyed first.
    QMetaObject::invokeMethod(
        &manager,
        [&manager, changes] {
            for (const Learned& change : changes) {
                // A term learned offline may have its server id by now; the term still finds it.
                const GlossaryEntry* live = findEntry(manager.entries(), change.termId, change.term);
                // Looked up anew for each change, since the calls below alter the list. Without a
                // match the learned id is used.
                const QString id = live ? live->id : change.termId;
                // A new term is deleted with all its variants. For a term that existed before,
                // only a variant that was new is removed, so one the user already had stays.
                if (change.wasNewTerm)
                    manager.deleteTerm(id);
                else if (change.addedVariant && change.variantWasNew)
                    manager.removeVariant(id, *change.addedVariant);
            }
        },
        Qt::QueuedConnection);
}

QString HistoryEditLearner::noticeText(const QList<Learned>& changes)
{
    QStringList terms;
    bool misrecognition = false;
    for (const Learned& change : changes) {
        terms.append(change.term);
        // One learned variant is enough to choose the misrecognition wording for the whole notice,
        // even if other terms were plain additions.
        misrecognition = misrecognition || change.addedVariant.has_value();
    }
    const QString provenance = misrecognition ? QStringLiteral("glossary.provenance.misrecognition")
                                              : QStringLiteral("glossary.provenance.addition");
    return L(QStringLiteral("history.edit.added_to_glossary"), terms.join(QStringLiteral(", "))) +
           QStringLiteral(" · ") + L(provenance);
}
