#pragma once

#include "Murlowe/platform/Permissions.h"

#include <QString>

// How the paste that ends a dictation came out, as the user is told it.
enum class PasteOutcome {
    pasted,
    noWayToPaste,   // the desktop lets no application send keys: the clipboard is the way
    consentNeeded,  // the desktop's consent to send keys is not held (not asked, or its session ended)
    consentRefused, // the user declined to let Murlowe send keys
    notSent,        // allowed, yet the keys did not go out
    // Another program held the clipboard: no keys went out, and the text is only in the history, or
    // nowhere where the history is off.
    clipboardTaken,
    clipboardTakenUnsaved,
    // Another program held the PRIMARY selection the window pastes (xterm's Shift+Insert): no keys
    // went out, and the text is on the clipboard.
    selectionTaken,
};

namespace PasteOutcomes {

// The outcome of a paste whose keys were not sent, by the reason the key injector reads.
PasteOutcome missing(PermissionIssue issue);
// The main window's notice: its text key, and whether its button asks the desktop for consent.
QString noticeKey(PasteOutcome outcome);
bool offersConsent(PasteOutcome outcome);
// The recording indicator's title ("Text on the clipboard" where the text is there) and its hint.
QString indicatorTitleKey(PasteOutcome outcome);
QString indicatorHintKey(PasteOutcome outcome);

} // namespace PasteOutcomes
