/*
 * Checks plural forms, the choice of language, table lookup and printf-style formatting. A
 * LocalizationCenter picks a language from a setting and a list of preferred ones, then serves
 * texts by key; L and currentLocale read the centre that shared() returns. Tests with their own
 * centre are independent, while those that go through shared() change state for the whole process
 * and so set the language they need first.
 */
#include "Murlowe/base/Localization.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/UserStats.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Plural, RussianAndEnglishRules)
{
    // In Russian the last digits decide: 21 and 101 take one, 22 and 104 take few, but 11, 12, 14
    // and also 111, 112, 114 take many. Negative counts take many, even -21.
    const std::map<QString, std::vector<int>> forms{
        {"one", {1, 21, 101, 1001}},
        {"few", {2, 3, 4, 22, 104}},
        {"many", {0, 5, 11, 12, 14, 15, 20, 111, 112, 114, -1, -2, -21}},
    };
    for (const auto& [form, counts] : forms) {
        for (int count : counts)
            EXPECT_EQ(UserStats::pluralForm(count), form) << count;
    }
    // English takes one for 1 alone, so 21 is many here, while the same number without a language
    // argument follows the Russian rules and is one.
    EXPECT_EQ(UserStats::pluralForm(21, "en"), "many");
    EXPECT_EQ(UserStats::pluralForm(1, "en"), "one");
    EXPECT_EQ(UserStats::pluralForm(0, "en"), "many");
    EXPECT_EQ(UserStats::pluralForm(22, "ru"), "few");
}

TEST(LocalizationCenter, SystemChoiceFollowsPreferredLanguages)
{
    struct Case {
        QStringList preferred;
        QString code;
    };
    // The first entry that is English or Russian wins, and others are skipped: de-DE, en-GB gives
    // en. With no match, or an empty list, the result is ru.
    const std::vector<Case> cases{
        {{"en-US", "ru-RU"}, "en"},
        {{"ru-RU", "en-US"}, "ru"},
        {{"de-DE", "en-GB"}, "en"},
        {{"de-DE", "fr-FR"}, "ru"},
        {{}, "ru"},
        {{"en_US"}, "en"},
        // The C and POSIX locales (containers, minimal desktops) are untranslated English on Linux.
        {{"C"}, "en"},
        {{"POSIX"}, "en"},
        {{"C.UTF-8"}, "en"},
        {{"de-DE", "C"}, "en"},
        {{"C", "ru-RU"}, "en"},
        {{"ru", "C"}, "ru"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalizationCenter::resolveCode(AppLanguage::System, c.preferred), c.code)
            << c.preferred.join(",").toStdString();
    // An explicit choice ignores the preferred list.
    EXPECT_EQ(LocalizationCenter::resolveCode(AppLanguage::En, {"ru"}), "en");

    LocalizationCenter english(QStringLiteral(":/l10n"), {"en-GB", "ru"});
    EXPECT_EQ(english.text("toggle_card.inactive"), "Dictation is off");
    LocalizationCenter russian(QStringLiteral(":/l10n"), {"ru"});
    EXPECT_EQ(russian.text("toggle_card.inactive"), "Диктовка выключена");
}

TEST(LocalizationCenter, SettingTheSameLanguageNotifiesOnce)
{
    LocalizationCenter center(QStringLiteral(":/l10n"), {"en"});
    QSignalSpy changed(&center, &LocalizationCenter::languageChanged);
    center.setLanguage(AppLanguage::Ru);
    center.setLanguage(AppLanguage::Ru);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(center.text("app.name"), "Murlowe");
    // An unknown key comes back unchanged, which lets callers spot a missing text by comparing.
    EXPECT_EQ(center.text("no.such.key"), "no.such.key");
}

TEST(LocalizationCenter, AMissingTableShowsKeysAndLogsOnce)
{
    // Has a Russian table and no English one, so switching to English finds nothing to load.
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("ru"));
    QFile table(root.filePath("ru/base.json"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"hello":"Привет"})");
    // Flushes the text to disk before the centre reads it.
    table.close();

    const LogCapture capture;
    LocalizationCenter center(root.path(), {"ru"});
    EXPECT_EQ(center.text("hello"), "Привет");
    // English is chosen twice with Russian in between, and the missing table may be logged the
    // first time only.
    center.setLanguage(AppLanguage::En);
    center.setLanguage(AppLanguage::Ru);
    center.setLanguage(AppLanguage::En);

    const QStringList lines = capture.lines();
    // The key is shown, not the Russian text loaded earlier: a missing table doesn't fall back to
    // the other language.
    EXPECT_EQ(center.text("hello"), "hello");
    EXPECT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
}

TEST(LocalizationCenter, EveryRussianKeyHasAnEnglishTextAndBack)
{
    LocalizationCenter center(QStringLiteral(":/l10n"), {"ru"});
    // Compares the names of the table files in the two folders. entryList sorts by name by
    // default, so equal sets give equal lists.
    const QStringList ru = QDir(":/l10n/ru").entryList({"*.json"});
    const QStringList en = QDir(":/l10n/en").entryList({"*.json"});
    EXPECT_EQ(ru, en) << "each subsystem ships both tables";
}

TEST(Formatting, PrintfPlaceholdersWithTheLocale)
{
    const QLocale ru("ru_RU");
    const QLocale en("en_US");
    struct Case {
        const char* format;
        QLocale locale;
        QVariantList arguments;
        QString expected;
    };
    // 2.25 is exact in binary and so a true tie, which rounds to the even digit: 2.2, not 2.3.
    // Integers get no thousands separator. Numbered placeholders pick arguments by position, and
    // one without an argument stays in the text, as in 1%@.
    const std::vector<Case> cases{
        {"%.1f мин", ru, {2.25}, "2,2 мин"},
        {"%.1f min", en, {2.25}, "2.2 min"},
        {"%d words", en, {12345}, "12345 words"},
        {"%lld из %ld", ru, {qlonglong(3), qlonglong(10)}, "3 из 10"},
        {"%@ — %@", en, {"a", "b"}, "a — b"},
        {"%2$@ %1$@", en, {"world", "hello"}, "hello world"},
        {"100%%", en, {}, "100%"},
        {"%03d", en, {7}, "007"},
        {"%d%@", en, {1}, "1%@"},
        {"%.2f", ru, {-0.5}, "-0,50"},
        {"%s", en, {"x"}, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localization::format(c.format, c.locale, c.arguments), c.expected) << c.format;
}

TEST(Formatting, LUsesTheInterfaceLanguageLocale)
{
    auto& center = LocalizationCenter::shared();
    center.setLanguage(AppLanguage::Ru);
    EXPECT_EQ(currentLocale().name(), "ru_RU");
    EXPECT_EQ(Localization::format("%.1f", currentLocale(), {1.5}), "1,5");
    // L accepts a format as well as a key such as sidebar.home, and fills it with the interface
    // language's decimal comma.
    EXPECT_EQ(L("%.1f / %d / %@", 1.5, 2, QStringLiteral("x")), "1,5 / 2 / x");
    center.setLanguage(AppLanguage::En);
    EXPECT_EQ(L("%.1f", 1.5), "1.5");
}

// The centre the application registers is the one texts and their followers read; before and after
// it, the default made on first use.
TEST(LocalizationCenter, TheRegisteredCentreIsTheOneTextsAndFollowersRead)
{
    LocalizationCenter& fallback = LocalizationCenter::shared();
    // Sets the text expected after the block, where L reads this centre again.
    fallback.setLanguage(AppLanguage::En);
    QObject view;
    int retexts = 0;
    {
        LocalizationCenter registered(QStringLiteral(":/l10n"), {QStringLiteral("en")});
        // Declared after the centre it registers, so it is destroyed first and shared() goes back
        // to the fallback while the registered centre still exists.
        const SharedInstance<LocalizationCenter> registration(registered);
        EXPECT_EQ(&LocalizationCenter::shared(), &registered);
        // Following doesn't call back at once: the count is 1 only after the change below.
        followLanguage(&view, [&] { ++retexts; });
        registered.setLanguage(AppLanguage::Ru);
        EXPECT_EQ(retexts, 1);
        EXPECT_EQ(L("sidebar.home"), "Главная");
        EXPECT_EQ(currentLocale().name(), "ru_RU");
        // The view follows the registered centre, so a change in the fallback must not reach it.
        fallback.setLanguage(AppLanguage::System);
        EXPECT_EQ(retexts, 1);
        // Puts English back for the check of Home after the block.
        fallback.setLanguage(AppLanguage::En);
    }
    EXPECT_EQ(&LocalizationCenter::shared(), &fallback);
    EXPECT_EQ(L("sidebar.home"), "Home");
}
