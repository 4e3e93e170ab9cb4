#pragma once

#include "Murlowe/base/APIClientProtocol.h"

#include <functional>
#include <memory>

// The process-wide service client. The account subsystem's client lives above this library, so
// the composition root hands over a factory before the first use; the first read makes the client
// exactly once, even when several threads ask at the same moment, and every later read reaches
// the same instance.
namespace API {

using ClientFactory = std::function<std::shared_ptr<APIClientProtocol>()>;

std::shared_ptr<APIClientProtocol> client();
void setClient(std::shared_ptr<APIClientProtocol> client);
void setClientFactory(ClientFactory factory);

} // namespace API
