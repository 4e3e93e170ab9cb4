/*
 * Reads the JSON release feed and picks the update to offer, and writes single releases in the
 * same format. newestUpdate() passes each list element through release(), which checks its form,
 * then filters by architecture and build, verifies the signature and keeps the highest build. A
 * malformed release is skipped, whereas a bad signature on an eligible one rejects the whole feed.
 */
#include "Murlowe/update/UpdateFeed.h"

#include "Murlowe/base/AddressRule.h"
#include "Murlowe/update/UpdateSignature.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <cmath>

namespace UpdateFeed {
namespace {

// Shared by release() and releaseJson(), so reader and writer agree on the key names.
const QString kVersion = QStringLiteral("version");
const QString kBuild = QStringLiteral("build");
const QString kArch = QStringLiteral("arch");
const QString kUrl = QStringLiteral("url");
const QString kLength = QStringLiteral("length");
const QString kSha256 = QStringLiteral("sha256");
const QString kNotes = QStringLiteral("notes");
const QString kSignature = QStringLiteral("signature");

// A JSON number that is a whole number and fits a qint64 exactly, else nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Doubles hold each whole number up to 2^53, about 9.007e15, exactly, so the 9.0e15 limit
    // keeps the cast lossless. 42 passes; 42.5 fails because its floor is 42.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

struct Release {
    FeedEntry entry;
    QByteArray signature;
    QUrl archiveUrl;
};

std::optional<Release> release(const QJsonObject& object, const QUrl& feedUrl)
{
    Release found;
    FeedEntry& entry = found.entry;
    // A missing or non-string value becomes an empty string here and is caught by the checks below
    // where the field is required. The texts stay as the feed gives them, because the signature is
    // verified against this entry.
    entry.version = object.value(kVersion).toString();
    entry.architecture = object.value(kArch).toString();
    entry.url = object.value(kUrl).toString();
    entry.notes = object.value(kNotes).toString();
    const QString digest = object.value(kSha256).toString();
    entry.sha256 = QByteArray::fromHex(digest.toLatin1());
    const std::optional<qint64> build = wholeNumber(object.value(kBuild));
    const std::optional<qint64> length = wholeNumber(object.value(kLength));
    found.signature = QByteArray::fromBase64(object.value(kSignature).toString().toLatin1(),
                                             QByteArray::AbortOnBase64DecodingErrors);
    // fromHex skips characters that are not hex digits, so the size alone would let a digest with
    // stray characters through; encoding it again and comparing catches that, while upper case is
    // still accepted. A base64 error leaves the signature empty, which fails its size check. An
    // archive of exactly 2147483648 bytes passes, one byte more does not.
    if (entry.version.trimmed().isEmpty() || !build || *build <= 0 || !length || *length <= 0 ||
        *length > kMaximumArchiveBytes || entry.url.isEmpty() ||
        entry.sha256.size() != UpdateSignature::kDigestBytes || entry.sha256.toHex() != digest.toLower() ||
        found.signature.size() != UpdateSignature::kSignatureBytes)
        return std::nullopt;
    entry.build = *build;
    entry.length = *length;
    // With the feed at /a/feed.json, "b.zip" becomes /a/b.zip. The address rule is applied after
    // resolving, since an absolute address in the entry replaces the feed's scheme and host.
    found.archiveUrl = feedUrl.resolved(QUrl(entry.url));
    if (!isAllowedAddress(found.archiveUrl))
        return std::nullopt;
    return found;
}

} // namespace

std::variant<std::optional<UpdateItem>, Invalid> newestUpdate(const QByteArray& json, const QUrl& feedUrl,
                                                              const QString& architecture,
                                                              qint64 currentBuild,
                                                              const QByteArray& publicKey)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON such as an array also ends up here with no parse error, hence the separate text.
    if (!document.isObject())
        return Invalid{Invalid::Kind::unreadable, error.error == QJsonParseError::NoError
                                                      ? QStringLiteral("not a JSON object")
                                                      : error.errorString()};
    const QJsonValue releases = document.object().value(QStringLiteral("releases"));
    if (!releases.isArray())
        return Invalid{Invalid::Kind::unreadable, QStringLiteral("no \"releases\" list")};

    std::optional<Release> newest;
    for (const QJsonValue& value : releases.toArray()) {
        std::optional<Release> found = release(value.toObject(), feedUrl);
        // Filtering comes before verification, so an old or foreign release with a bad signature
        // does no harm. With current build 10 and builds 9, 12 and 11, 9 is skipped, 12 is kept,
        // and 11 is still verified: if it fails, the feed is rejected despite 12.
        if (!found || found->entry.architecture != architecture || found->entry.build <= currentBuild)
            continue;
        if (!UpdateSignature::verifyEntry(found->entry, found->signature, publicKey))
            return Invalid{Invalid::Kind::notSigned,
                           QStringLiteral("the release of build %1 is not signed by the update key")
                               .arg(found->entry.build)};
        // On equal builds the earlier one in the list stays.
        if (!newest || found->entry.build > newest->entry.build)
            newest = std::move(found);
    }
    if (!newest)
        return std::optional<UpdateItem>();
    return std::optional<UpdateItem>(
        UpdateItem{newest->entry.version.trimmed(), newest->entry.build, newest->entry.architecture,
                   newest->archiveUrl, newest->entry.length, newest->entry.sha256, newest->entry.notes});
}

QJsonObject releaseJson(const FeedEntry& entry, const QByteArray& signature)
{
    QJsonObject object{{kVersion, entry.version},
                       {kBuild, entry.build},
                       {kArch, entry.architecture},
                       {kUrl, entry.url},
                       {kLength, entry.length},
                       {kSha256, QString::fromLatin1(entry.sha256.toHex())},
                       {kSignature, QString::fromLatin1(signature.toBase64())}};
    // release() reads absent notes as empty, so leaving them out loses nothing.
    if (!entry.notes.isEmpty())
        object.insert(kNotes, entry.notes);
    return object;
}

bool isAllowedAddress(const QUrl& url)
{
    return url.isValid() && AddressRule::isAcceptableOverride(url);
}

} // namespace UpdateFeed
