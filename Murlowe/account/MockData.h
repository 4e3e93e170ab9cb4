#pragma once

#include "Murlowe/base/HistoryEntry.h"
#include "Murlowe/base/UserStats.h"

#include <QList>

// Sample figures and dictations for demonstrations with the demo client; nothing in the shipped
// configuration reads them. Each is made on first use and stays fixed until the process ends.
namespace MockData {

const UserStats& stats();
// Eight entries, newest first, dated minutes before the moment the list was made.
const QList<HistoryEntry>& recentEntries();

} // namespace MockData
