#pragma once

#include "Murlowe/update/FeedEntry.h"
#include "Murlowe/update/UpdateItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// The release feed: a JSON object whose "releases" each give "version", "build", "arch", "url",
// "length", "sha256" (hex), "signature" (base64) and optionally "notes". A release that lacks any
// of these, or whose address is not https (http only to this machine), is not offered.
namespace UpdateFeed {

struct Invalid {
    enum class Kind {
        unreadable, // not a feed at all
        notSigned,  // a release this machine would take whose signature does not hold
    };
    Kind kind = Kind::unreadable;
    QString reason;
};
// The newest valid release for `architecture` whose build is strictly above `currentBuild`,
// nothing when there is none, or why the feed cannot be used. Relative archive addresses are taken
// relative to `feedUrl`. Each release that could be offered must carry a signature of all of it by
// `publicKey`; one that does not makes the whole feed suspect.
std::variant<std::optional<UpdateItem>, Invalid> newestUpdate(const QByteArray& json, const QUrl& feedUrl,
                                                              const QString& architecture,
                                                              qint64 currentBuild,
                                                              const QByteArray& publicKey);

// A release as the feed gives it, for whoever writes feeds.
QJsonObject releaseJson(const FeedEntry& entry, const QByteArray& signature);

// Feeds and archives come over https, or over http from this machine for tests.
bool isAllowedAddress(const QUrl& url);

inline constexpr qint64 kMaximumFeedBytes = 1 << 20;
inline constexpr qint64 kMaximumArchiveBytes = qint64(2) << 30;

} // namespace UpdateFeed
