/*
 * Ties each section to a raw string, a localised title and an icon name. rawValue() is the table
 * the others lean on: fromRawValue() searches it in reverse and title() builds its key from it, so
 * changing one raw string changes both what is recognised and which title is looked up.
 */
#include "Murlowe/shell/AppSection.h"

#include "Murlowe/base/Localization.h"

namespace AppSections {

QString rawValue(AppSection section)
{
    switch (section) {
    case AppSection::home:
        return QStringLiteral("home");
    case AppSection::history:
        return QStringLiteral("history");
    case AppSection::glossary:
        return QStringLiteral("glossary");
    case AppSection::account:
        return QStringLiteral("account");
    case AppSection::settings:
        return QStringLiteral("settings");
    case AppSection::help:
        return QStringLiteral("help");
    }
    // Reached only by a value outside the enum, since each of the six sections returns above.
    return QStringLiteral("home");
}

std::optional<AppSection> fromRawValue(const QString& raw)
{
    // Walks `all`, so a section left out of that array could never be found by its raw value.
    for (AppSection section : all) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString title(AppSection section)
{
    // The history section, for example, looks up "sidebar.history".
    return L(QStringLiteral("sidebar.") + rawValue(section));
}

QString systemImage(AppSection section)
{
    switch (section) {
    case AppSection::home:
        return QStringLiteral("house.fill");
    case AppSection::history:
        return QStringLiteral("clock.fill");
    case AppSection::glossary:
        return QStringLiteral("character.book.closed.fill");
    case AppSection::account:
        return QStringLiteral("person.crop.circle.fill");
    case AppSection::settings:
        return QStringLiteral("gearshape.fill");
    case AppSection::help:
        return QStringLiteral("questionmark.circle.fill");
    }
    return {};
}

} // namespace AppSections
