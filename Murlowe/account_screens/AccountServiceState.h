#pragma once

// What the account service of this build allows the account screens to offer. Without a service
// the browser sign-ins cannot complete (their client identifiers are placeholders) and the account
// lives only on this computer; the composition root fills this in once at start.
struct AccountServiceState {
    bool googleSignInAvailable = true;
    bool yandexSignInAvailable = true;
    bool accountIsLocalOnly = false;
};
