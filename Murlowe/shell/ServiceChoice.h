#pragma once

#include "Murlowe/account/AccountServiceKind.h"

#include <QUrl>

// Which account service the app talks to, chosen once at start: the real service when an address
// is configured (build setting, MURLOWE_API_BASE or "--api-base"), else the demo client that keeps
// the account on this computer.
struct ServiceChoice {
    using Kind = AccountServiceKind;

    Kind kind = Kind::demo;
    QUrl baseURL; // empty for the demo client

    // `resolvedBase` is what the address settings resolve to; empty or invalid means none.
    static ServiceChoice from(const QUrl& resolvedBase);
    QString logLine() const;
};
