#pragma once

#include "Murlowe/account/User.h"

#include <optional>

// user.json in the data directory: the signed-in profile with the identifier of the application
// that wrote it. Nothing here throws or reports a failure to the caller.
namespace UserStore {

QString filePath();
// The running application's identifier: its desktop file name; none when it has none.
std::optional<QString> applicationIdentifier();

void save(const User& user);
// The stored user, or none. A file that cannot be decoded is moved aside, one written by another
// application removed; both are logged.
std::optional<User> load();
void clear();

} // namespace UserStore
