#pragma once

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/ClientSessionControl.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/OAuthProviders.h"

#include <memory>

// The session's services as the program hands them over for a client: the account on this computer
// (the demo client) pushes no events and sends no confirmation links.
inline AuthSession::Services sessionServices(std::shared_ptr<MockAPIClient> api, Scheduler& scheduler,
                                             ToastCenter& toasts, UserDefaults& defaults,
                                             SecretStore& secrets, WebOAuthSession& webSignIns)
{
    return {
        .api = std::move(api),
        .clientControl = nullptr,
        .scheduler = scheduler,
        .toasts = toasts,
        .defaults = defaults,
        .secrets = secrets,
        .oauth = OAuthClientSettings::builtIn(),
        .webSignIns = webSignIns,
        .kind = AccountServiceKind::demo,
    };
}
