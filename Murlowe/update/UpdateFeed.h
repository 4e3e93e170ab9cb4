#pragma once

#include "Murlowe/update/UpdateItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// The release feed: a JSON object whose "releases" each give "version", "build", "arch", "url",
// "length", "signature" (base64) and optionally "notes". A release that lacks any of these, or
// whose address is not https (http only to this machine), is not offered.
namespace UpdateFeed {

struct Invalid {
    QString reason;
};
// The newest valid release for `architecture` whose build is strictly above `currentBuild`,
// nothing when there is none, or why the feed could not be read. Relative archive addresses are
// taken relative to `feedUrl`.
std::variant<std::optional<UpdateItem>, Invalid>
newestUpdate(const QByteArray& json, const QUrl& feedUrl, const QString& architecture, qint64 currentBuild);

// Feeds and archives come over https, or over http from this machine for tests.
bool isAllowedAddress(const QUrl& url);

inline constexpr qint64 kMaximumFeedBytes = 1 << 20;
inline constexpr qint64 kMaximumArchiveBytes = qint64(2) << 30;

} // namespace UpdateFeed
