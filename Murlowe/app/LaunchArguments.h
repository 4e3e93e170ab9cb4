#pragma once

#include "Murlowe/app/AppSection.h"

#include <QStringList>
#include <optional>

// What the command line asks of the shell. The first argument is the program itself.
class LaunchArguments {
public:
    explicit LaunchArguments(QStringList arguments) : m_arguments(std::move(arguments)) {}

    const QStringList& all() const { return m_arguments; }

    // Whole-argument flags such as "--demo" or "--open-main": exact and case-sensitive.
    bool has(const QString& flag) const;
    // The rest of the first argument that begins with `prefix`, else none.
    std::optional<QString> firstValue(const QString& prefix) const;

    // Some argument begins with "--section=", whatever follows.
    bool asksForSection() const;
    // The first "--section=" argument that names a section.
    std::optional<AppSection> namedSection() const;
    // That section, else home.
    AppSection initialSection() const { return namedSection().value_or(AppSection::home); }
    // The first "--demo-toast=" value, exactly as given.
    std::optional<QString> demoToast() const { return firstValue(QStringLiteral("--demo-toast=")); }

private:
    QStringList m_arguments;
};
