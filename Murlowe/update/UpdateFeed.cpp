#include "Murlowe/update/UpdateFeed.h"

#include "Murlowe/base/AddressRule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <cmath>

namespace UpdateFeed {
namespace {

constexpr qsizetype kSignatureBytes = 64;

// A JSON number that is a whole number and fits a qint64 exactly, else nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<UpdateItem> release(const QJsonObject& object, const QUrl& feedUrl)
{
    UpdateItem item;
    item.displayVersion = object.value(QStringLiteral("version")).toString().trimmed();
    item.architecture = object.value(QStringLiteral("arch")).toString();
    item.description = object.value(QStringLiteral("notes")).toString();
    const std::optional<qint64> build = wholeNumber(object.value(QStringLiteral("build")));
    const std::optional<qint64> length = wholeNumber(object.value(QStringLiteral("length")));
    const QString address = object.value(QStringLiteral("url")).toString();
    item.signature = QByteArray::fromBase64(object.value(QStringLiteral("signature")).toString().toLatin1(),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (item.displayVersion.isEmpty() || !build || *build <= 0 || !length || *length <= 0 ||
        *length > kMaximumArchiveBytes || address.isEmpty() || item.signature.size() != kSignatureBytes)
        return std::nullopt;
    item.build = *build;
    item.archiveLength = *length;
    item.archiveUrl = feedUrl.resolved(QUrl(address));
    if (!isAllowedAddress(item.archiveUrl))
        return std::nullopt;
    return item;
}

} // namespace

std::variant<std::optional<UpdateItem>, Invalid>
newestUpdate(const QByteArray& json, const QUrl& feedUrl, const QString& architecture, qint64 currentBuild)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject())
        return Invalid{error.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                               : error.errorString()};
    const QJsonValue releases = document.object().value(QStringLiteral("releases"));
    if (!releases.isArray())
        return Invalid{QStringLiteral("no \"releases\" list")};

    std::optional<UpdateItem> newest;
    for (const QJsonValue& value : releases.toArray()) {
        std::optional<UpdateItem> item = release(value.toObject(), feedUrl);
        if (!item || item->architecture != architecture || item->build <= currentBuild)
            continue;
        if (!newest || item->build > newest->build)
            newest = std::move(item);
    }
    return newest;
}

bool isAllowedAddress(const QUrl& url)
{
    return url.isValid() && AddressRule::isAcceptableOverride(url);
}

} // namespace UpdateFeed
