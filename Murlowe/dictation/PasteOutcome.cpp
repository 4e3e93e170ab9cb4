/*
 * Maps the reason a paste failed to an outcome, and an outcome to the text keys that the main
 * window and the indicator show. The functions keep no state and return keys, not translated text.
 * An outcome added to the enum needs a decision in each of them: the two switches over outcomes
 * have no default, so compilers can point out a gap there, but the comparisons in offersConsent()
 * and indicatorTitleKey() stay silent.
 */
#include "Murlowe/dictation/PasteOutcome.h"

namespace PasteOutcomes {

PasteOutcome missing(PermissionIssue issue)
{
    switch (issue) {
    case PermissionIssue::consentNeeded:
    case PermissionIssue::consentEachStart:
        // Consent asked for at each start counts as consent not held now, so the user is offered
        // the same button in both cases.
        return PasteOutcome::consentNeeded;
    case PermissionIssue::consentRefused:
        return PasteOutcome::consentRefused;
    case PermissionIssue::noPortal:
    case PermissionIssue::waylandSession:
    case PermissionIssue::noDisplay:
    case PermissionIssue::noXTest:
        return PasteOutcome::noWayToPaste;
    // Any other issue, including none, means that nothing known stood in the way and the keys
    // still did not go out.
    default:
        return PasteOutcome::notSent;
    }
}

QString noticeKey(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::pasted:
        // Success has nothing to tell: it falls through to the empty key at the end.
        break;
    case PasteOutcome::noWayToPaste:
        return QStringLiteral("dictation.paste.not_offered");
    case PasteOutcome::consentNeeded:
        return QStringLiteral("dictation.paste.needs_consent");
    case PasteOutcome::consentRefused:
        return QStringLiteral("dictation.paste.refused");
    case PasteOutcome::notSent:
        return QStringLiteral("dictation.paste.not_sent");
    case PasteOutcome::clipboardTaken:
        return QStringLiteral("dictation.paste.clipboard_taken");
    case PasteOutcome::clipboardTakenUnsaved:
        return QStringLiteral("dictation.paste.clipboard_taken_unsaved");
    case PasteOutcome::selectionTaken:
        return QStringLiteral("dictation.paste.selection_taken");
    }
    return {};
}

bool offersConsent(PasteOutcome outcome)
{
    // A refusal can be reconsidered, so it gets the button too; for the other outcomes asking the
    // desktop would not help.
    return outcome == PasteOutcome::consentNeeded || outcome == PasteOutcome::consentRefused;
}

QString indicatorTitleKey(PasteOutcome outcome)
{
    const bool taken = outcome == PasteOutcome::clipboardTaken ||
                       outcome == PasteOutcome::clipboardTakenUnsaved ||
                       outcome == PasteOutcome::selectionTaken;
    // Every outcome but the three taken ones gets the clipboard title, pasted included, though for
    // that one indicatorHintKey() returns an empty key.
    return taken ? QStringLiteral("overlay.not_pasted.title") : QStringLiteral("overlay.clipboard.title");
}

QString indicatorHintKey(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::pasted:
        break;
    case PasteOutcome::noWayToPaste:
        return QStringLiteral("overlay.clipboard.no_way");
    case PasteOutcome::consentNeeded:
    case PasteOutcome::consentRefused:
        // Needed and refused consent share one hint here, while noticeKey() tells them apart in
        // the main window.
        return QStringLiteral("overlay.clipboard.consent");
    case PasteOutcome::notSent:
        return QStringLiteral("overlay.clipboard.not_sent");
    case PasteOutcome::clipboardTaken:
        return QStringLiteral("overlay.not_pasted.clipboard_taken");
    case PasteOutcome::clipboardTakenUnsaved:
        return QStringLiteral("overlay.not_pasted.clipboard_taken_unsaved");
    case PasteOutcome::selectionTaken:
        return QStringLiteral("overlay.not_pasted.selection_taken");
    }
    return {};
}

} // namespace PasteOutcomes
