/*
 * Searches the argument list afresh on each call, in order, leaving out the program's own name.
 */
#include "Murlowe/app/LaunchArguments.h"

namespace {
const QString kSectionPrefix = QStringLiteral("--section=");
}

bool LaunchArguments::has(const QString& flag) const
{
    return m_arguments.mid(1).contains(flag);
}

// An argument equal to the prefix gives an empty string, which is not the same as none.
std::optional<QString> LaunchArguments::firstValue(const QString& prefix) const
{
    for (const QString& argument : m_arguments.mid(1)) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return std::nullopt;
}

bool LaunchArguments::asksForSection() const
{
    return firstValue(kSectionPrefix).has_value();
}

std::optional<AppSection> LaunchArguments::namedSection() const
{
    for (const QString& argument : m_arguments.mid(1)) {
        if (!argument.startsWith(kSectionPrefix))
            continue;
        // An argument that names no section is passed over, so a later valid one still counts.
        if (const auto section = AppSections::fromRawValue(argument.mid(kSectionPrefix.size())))
            return section;
    }
    return std::nullopt;
}
