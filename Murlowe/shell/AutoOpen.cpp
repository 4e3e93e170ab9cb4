#include "Murlowe/shell/AutoOpen.h"

#include "Murlowe/shell/LaunchArguments.h"

#include <QRegularExpression>

namespace AutoOpen {

namespace {

std::optional<qlonglong> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

bool isUpgrade(const std::optional<QString>& currentBuild, const std::optional<QString>& previousBuild,
               bool configExists)
{
    if (!currentBuild)
        return false;
    if (!previousBuild)
        return configExists;
    const auto previous = wholeNumber(*previousBuild);
    const auto current = wholeNumber(*currentBuild);
    if (!previous || !current)
        return false;
    return *previous < *current;
}

std::optional<QString> windowToOpen(const LaunchArguments& arguments, bool configExists, bool upgraded)
{
    if (arguments.has(QStringLiteral("--menubar-preview")))
        return QStringLiteral("menubar-preview");
    if (arguments.has(QStringLiteral("--open-main")) || !configExists || upgraded)
        return QStringLiteral("main");
    return std::nullopt;
}

} // namespace AutoOpen
