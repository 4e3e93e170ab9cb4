#pragma once

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/account/RealAPIClient.h"

#include <memory>

// The session's services as the program hands them over for each kind of client: the account on
// this computer (the demo client) pushes no events and sends no confirmation links; the service's
// client ends its own session state at sign-out.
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

inline AuthSession::Services sessionServices(std::shared_ptr<RealAPIClient> api, Scheduler& scheduler,
                                             ToastCenter& toasts, UserDefaults& defaults,
                                             SecretStore& secrets, WebOAuthSession& webSignIns,
                                             OAuthClientSettings oauth = OAuthClientSettings::builtIn())
{
    ClientSessionControl* control = api.get();
    return {
        .api = std::move(api),
        .clientControl = control,
        .scheduler = scheduler,
        .toasts = toasts,
        .defaults = defaults,
        .secrets = secrets,
        .oauth = std::move(oauth),
        .webSignIns = webSignIns,
        .kind = AccountServiceKind::real,
    };
}
