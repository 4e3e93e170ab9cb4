/*
 * Decides from the launch arguments and a few facts which window should open and how; it only
 * returns the answer and opens nothing itself. In windowToOpen() the explicit flags come first,
 * then the silent-update case, then the general rule.
 */
#include "Murlowe/shell/AutoOpen.h"

#include "Murlowe/shell/LaunchArguments.h"

#include <QRegularExpression>

namespace AutoOpen {

namespace {

// The pattern turns away surrounding spaces, which toLongLong() would accept; a number too large
// for the type yields none through `ok`.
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
    // Compared as numbers, so build 9 precedes build 10, which a text comparison would reverse. A
    // build that is no whole number counts as no upgrade.
    const auto previous = wholeNumber(*previousBuild);
    const auto current = wholeNumber(*currentBuild);
    if (!previous || !current)
        return false;
    return *previous < *current;
}

Presentation presentationFor(const LaunchArguments& arguments)
{
    return arguments.afterSilentUpdate() ? Presentation::inBackground : Presentation::inFront;
}

std::optional<Window> windowToOpen(const LaunchArguments& arguments, const Facts& facts)
{
    if (arguments.has(QStringLiteral("--menubar-preview")))
        return Window{QStringLiteral("menubar-preview")};
    const QString main = QStringLiteral("main");
    if (arguments.has(QStringLiteral("--open-main")))
        return Window{main};
    // Has to come before the general rule, where `upgraded` would bring the main window to the
    // front.
    if (arguments.afterSilentUpdate()) {
        if (!facts.onboardingFinished)
            return Window{main, Presentation::inBackground};
        return std::nullopt;
    }
    if (!facts.configExists || facts.upgraded || !facts.onboardingFinished)
        return Window{main};
    return std::nullopt;
}

} // namespace AutoOpen
