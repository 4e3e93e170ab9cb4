/*
 * Pins down the settings enums: the order of their cases, the exact strings they convert to and
 * from, and the titles and symbols shown for them. Conversion from text gives an empty result for
 * anything unknown, so callers have to choose their own default. Titles depend on the shared
 * LocalizationCenter, and the recognition language is also process-wide, so these tests change
 * state that others can see.
 */
#include "Murlowe/base/SettingsEnums.h"

#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/WhisperLanguage.h"

#include <gtest/gtest.h>

TEST(SettingsEnums, RawValuesRoundTripInDeclarationOrder)
{
    EXPECT_EQ(allCases<RecordingMode>(), (QList{RecordingMode::Smart, RecordingMode::Classic}));
    EXPECT_EQ(allCases<SpeechLanguage>(),
              (QList{SpeechLanguage::Auto, SpeechLanguage::Ru, SpeechLanguage::En}));
    EXPECT_EQ(allCases<RecognitionModel>(), (QList{RecognitionModel::Quality, RecognitionModel::Fast}));
    EXPECT_EQ(allCases<AppLanguage>(), (QList{AppLanguage::System, AppLanguage::Ru, AppLanguage::En}));

    // The loops below append in this same order: modes, speech languages, models. AppLanguage adds
    // only "system" here, and its "ru" and "en" are covered by the round trip further down.
    const QStringList raw{"smart", "classic", "auto", "ru", "en", "quality", "fast", "system"};
    QStringList written;
    for (auto mode : allCases<RecordingMode>())
        written << rawValue(mode);
    for (auto language : allCases<SpeechLanguage>())
        written << rawValue(language);
    for (auto model : allCases<RecognitionModel>())
        written << rawValue(model);
    written << rawValue(AppLanguage::System);
    EXPECT_EQ(written, raw);

    for (auto mode : allCases<RecordingMode>())
        EXPECT_EQ(fromRawValue<RecordingMode>(rawValue(mode)), mode);
    for (auto language : allCases<AppLanguage>())
        EXPECT_EQ(fromRawValue<AppLanguage>(rawValue(language)), language);
}

// Matching respects case and trims nothing, so "classic " with a trailing space is unknown. An
// empty string gives no value either.
TEST(SettingsEnums, RawValuesMatchExactly)
{
    for (const char* raw : {"Classic", "CLASSIC", "", " classic", "classic "})
        EXPECT_FALSE(fromRawValue<RecordingMode>(raw)) << raw;
    for (const char* raw : {"Ru", "RU", "", "english"})
        EXPECT_FALSE(fromRawValue<SpeechLanguage>(raw)) << raw;
    EXPECT_FALSE(fromRawValue<AppLanguage>("System"));
    EXPECT_FALSE(fromRawValue<RecognitionModel>("Fast"));
}

TEST(SettingsEnums, SpeechLanguageChoicesAndModels)
{
    // English is a valid case but is not offered for selection, so this list is shorter than
    // allCases.
    EXPECT_EQ(selectableSpeechLanguages(), (QList{SpeechLanguage::Auto, SpeechLanguage::Ru}));
    EXPECT_TRUE(usesRussianModel(SpeechLanguage::Ru));
    EXPECT_FALSE(usesRussianModel(SpeechLanguage::Auto));
    EXPECT_FALSE(usesRussianModel(SpeechLanguage::En));
    EXPECT_EQ(systemImage(SpeechLanguage::Ru), "character.book.closed");
    EXPECT_EQ(systemImage(RecordingMode::Classic), "hand.tap.fill");
    EXPECT_EQ(flag(AppLanguage::Ru), "🇷🇺");
}

TEST(SettingsEnums, TitlesFollowTheInterfaceLanguageAtOnce)
{
    auto& center = LocalizationCenter::shared();
    center.setLanguage(AppLanguage::En);
    EXPECT_EQ(title(RecordingMode::Smart), "Smart");
    center.setLanguage(AppLanguage::Ru);
    // The title is looked up at each call, so the same case changes its text with no restart or
    // reload.
    EXPECT_EQ(title(RecordingMode::Smart), "Умный");
    EXPECT_EQ(displayName(SpeechLanguage::Auto), "Автоматически");
}

// The first check holds only while nothing in the process has written the language. The last line
// puts Russian back for whatever runs next.
TEST(WhisperLanguage, StartsRussianUntilWritten)
{
    EXPECT_EQ(Whisper::language(), SpeechLanguage::Ru);
    Whisper::setLanguage(SpeechLanguage::Auto);
    EXPECT_EQ(Whisper::language(), SpeechLanguage::Auto);
    Whisper::setLanguage(SpeechLanguage::Ru);
}
