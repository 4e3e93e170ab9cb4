#pragma once

#include "Murlowe/glossary/GlossaryManager.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class DictationStore;
class ToastCenter;
struct HistoryEntry;

// Learns from a corrected history entry: a replaced word that sounds like its replacement becomes
// a variant of it, an added word becomes a term; a notice names what was learned and offers undo.
class HistoryEditLearner {
public:
    // One glossary change made by one saved edit.
    struct Learned {
        QString termId;
        QString term;
        std::optional<QString> addedVariant;
        bool wasNewTerm = false;
        // The entry did not hold the variant before; undo removes only such a variant.
        bool variantWasNew = false;

        bool operator==(const Learned&) const = default;
    };

    using Similarity = std::function<bool(const QString& heard, const QString& correct)>;

    HistoryEditLearner(GlossaryManager& manager, ToastCenter& toasts, Similarity similar);

    // Stores the edit first, whatever is learned afterwards.
    void saveEdit(DictationStore& history, const HistoryEntry& entry, const QString& newText);
    // The changes made, in pair order; the notice is shown when there is any.
    QList<Learned> learn(const QString& oldText, const QString& newText);
    // Takes the changes back on a later turn of the event loop, finding each entry by id or term.
    static void undo(GlossaryManager& manager, const QList<Learned>& changes);
    static QString noticeText(const QList<Learned>& changes);

private:
    GlossaryManager& m_manager;
    ToastCenter& m_toasts;
    Similarity m_similar;
};
