/*
 * Maps the settings enumerations to their raw strings and back, and derives from them the texts
 * and icons shown for each choice. One constant table per enumeration drives rawValue,
 * fromRawValue and allCases through three shared templates, so these cannot disagree with each
 * other. Display texts go through L() with a key built from the raw value, which ties the
 * localization keys to the same tables.
 */
#include "Murlowe/base/SettingsEnums.h"

#include "Murlowe/base/Localization.h"

#include <array>
#include <utility>

namespace {

// Scans the table for an exact match; unknown or empty text gives nullopt, which leaves the choice
// of a fallback to the caller.
template <typename E, std::size_t N>
std::optional<E> lookUp(const std::array<std::pair<E, const char*>, N>& table, const QString& raw)
{
    for (const auto& [value, name] : table) {
        if (raw == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

// The reverse scan. A case without a row gives a null string, which would then also end up inside
// the localization keys built from it.
template <typename E, std::size_t N>
QString nameOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// Copies the first column in row order, so the tables have to list their rows in the order of the
// enum declaration.
template <typename E, std::size_t N> QList<E> casesOf(const std::array<std::pair<E, const char*>, N>& table)
{
    QList<E> cases;
    for (const auto& entry : table)
        cases.append(entry.first);
    return cases;
}

// A new case needs a row here and a higher array size. Changing a string makes values already
// stored under the old one unreadable, and moves the localization keys as well.
constexpr std::array<std::pair<RecordingMode, const char*>, 2> kModes{{
    {RecordingMode::Smart, "smart"},
    {RecordingMode::Classic, "classic"},
}};
constexpr std::array<std::pair<SpeechLanguage, const char*>, 3> kSpeechLanguages{{
    {SpeechLanguage::Auto, "auto"},
    {SpeechLanguage::Ru, "ru"},
    {SpeechLanguage::En, "en"},
}};
constexpr std::array<std::pair<RecognitionModel, const char*>, 2> kModels{{
    {RecognitionModel::Quality, "quality"},
    {RecognitionModel::Fast, "fast"},
}};
constexpr std::array<std::pair<AppLanguage, const char*>, 3> kAppLanguages{{
    {AppLanguage::System, "system"},
    {AppLanguage::Ru, "ru"},
    {AppLanguage::En, "en"},
}};

} // namespace

QString rawValue(RecordingMode mode)
{
    return nameOf(kModes, mode);
}
QString rawValue(SpeechLanguage language)
{
    return nameOf(kSpeechLanguages, language);
}
QString rawValue(RecognitionModel model)
{
    return nameOf(kModels, model);
}
QString rawValue(AppLanguage language)
{
    return nameOf(kAppLanguages, language);
}

template <> std::optional<RecordingMode> fromRawValue<RecordingMode>(const QString& raw)
{
    return lookUp(kModes, raw);
}
template <> std::optional<SpeechLanguage> fromRawValue<SpeechLanguage>(const QString& raw)
{
    return lookUp(kSpeechLanguages, raw);
}
template <> std::optional<RecognitionModel> fromRawValue<RecognitionModel>(const QString& raw)
{
    return lookUp(kModels, raw);
}
template <> std::optional<AppLanguage> fromRawValue<AppLanguage>(const QString& raw)
{
    return lookUp(kAppLanguages, raw);
}

template <> QList<RecordingMode> allCases<RecordingMode>()
{
    return casesOf(kModes);
}
template <> QList<SpeechLanguage> allCases<SpeechLanguage>()
{
    return casesOf(kSpeechLanguages);
}
template <> QList<RecognitionModel> allCases<RecognitionModel>()
{
    return casesOf(kModels);
}
template <> QList<AppLanguage> allCases<AppLanguage>()
{
    return casesOf(kAppLanguages);
}

QString title(RecordingMode mode)
{
    // For Smart the key is "settings.mode.smart.title".
    return L(QStringLiteral("settings.mode.%1.title").arg(rawValue(mode)));
}

QString subtitle(RecordingMode mode)
{
    return L(QStringLiteral("settings.mode.%1.subtitle").arg(rawValue(mode)));
}

QString systemImage(RecordingMode mode)
{
    // Any mode other than Smart gets the hand icon, so a third mode would silently share it.
    return mode == RecordingMode::Smart ? QStringLiteral("wand.and.stars") : QStringLiteral("hand.tap.fill");
}

QString displayName(SpeechLanguage language)
{
    // Auto gives "settings.recognition.language.auto"; the subtitle key is the same with
    // ".subtitle" appended.
    return L(QStringLiteral("settings.recognition.language.") + rawValue(language));
}

QString subtitle(SpeechLanguage language)
{
    return L(QStringLiteral("settings.recognition.language.%1.subtitle").arg(rawValue(language)));
}

QString systemImage(SpeechLanguage language)
{
    switch (language) {
    case SpeechLanguage::Auto:
        return QStringLiteral("globe");
    case SpeechLanguage::Ru:
        return QStringLiteral("character.book.closed");
    case SpeechLanguage::En:
        return QStringLiteral("character.bubble");
    }
    // Reached only by a value outside the enumeration, such as one made by a cast. With no default
    // label in the switch, compilers can warn when a new case is left out.
    return {};
}

bool usesRussianModel(SpeechLanguage language)
{
    return language == SpeechLanguage::Ru;
}

QList<SpeechLanguage> selectableSpeechLanguages()
{
    // Written out by hand rather than taken from allCases(), which does include En. A stored "en"
    // is still parsed by fromRawValue, so a current setting may be missing from this list.
    return {SpeechLanguage::Auto, SpeechLanguage::Ru};
}

QString displayName(AppLanguage language)
{
    return L(QStringLiteral("settings.language.") + rawValue(language));
}

QString flag(AppLanguage language)
{
    switch (language) {
    case AppLanguage::System:
        return QStringLiteral("🌐");
    case AppLanguage::Ru:
        return QStringLiteral("🇷🇺");
    case AppLanguage::En:
        return QStringLiteral("🇺🇸");
    }
    return {};
}
