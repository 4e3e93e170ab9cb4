#pragma once

#include "Murlowe/base/APIError.h"

#include <QByteArray>
#include <optional>

// How an HTTP answer of the account service becomes bytes or an APIError.
namespace ResponseMapping {

// The bytes for 2xx; otherwise the error of the status.
std::optional<APIError> errorFor(int status, const QByteArray& body);

// "detail" of an error body: its text, or the "msg" of each item joined by "; "; none for any
// other shape.
std::optional<QString> extractDetail(const QByteArray& body);

} // namespace ResponseMapping
