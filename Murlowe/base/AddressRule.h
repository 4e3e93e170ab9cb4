#pragma once

#include <QUrl>

// Where an address given from outside (the command line, the environment, an update feed) may
// point: anywhere over https, or over plain http only to this machine.
namespace AddressRule {

bool isAcceptableOverride(const QUrl& url);

} // namespace AddressRule
