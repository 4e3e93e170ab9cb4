#pragma once

#include "Murlowe/base/UserDefaultsKeys.h"

#include <QString>
#include <array>
#include <optional>

// The six sections of the signed-in main window, in the sidebar's order.
enum class AppSection { home, history, glossary, account, settings, help };

namespace AppSections {

inline constexpr std::array<AppSection, 6> all = {AppSection::home,     AppSection::history,
                                                  AppSection::glossary, AppSection::account,
                                                  AppSection::settings, AppSection::help};

inline const QString kSelectedSectionKey = QString::fromLatin1(UserDefaultsKeys::selectedSection);

QString rawValue(AppSection section);
// Exactly one of the six raw values; anything else (other capitals, blanks) names no section.
std::optional<AppSection> fromRawValue(const QString& raw);
// Looked up on every call, so it follows the interface language.
QString title(AppSection section);
QString systemImage(AppSection section);

} // namespace AppSections
