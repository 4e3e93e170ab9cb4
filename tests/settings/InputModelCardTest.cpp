/*
 * Checks the settings card that installs a speech model, through download, progress, failure,
 * retry and the finished state. A scripted server provides the bytes, a real ModelDownloader
 * fetches and unpacks them, and the card on the settings page reports the result. Tests hold the
 * server's answer to look at the state in between, then release it and wait for the end state. The
 * card belongs to the page and the page works with the downloader, so the page is dropped before
 * the downloader is replaced.
 */
#include "Murlowe/settings/InputModelCard.h"

#include "Murlowe/base/Localization.h"
#include "tests/engines/TestArchive.h"
#include "tests/settings/SettingsPageFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TinyWhisperModel.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

using State = InputModelCard::InstallState;
using TestArchive::Format;
using TestArchive::Kind;

QByteArray tinyWhisperModel()
{
    // An unreadable file gives an empty array, which then fails in the test that serves it as a
    // model.
    QFile file(TinyWhisperModel::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray russianArchive()
{
    // The encoder is 200,000 equal bytes, so the archive packs down to very little while the
    // unpacked model stays large. The full disk test depends on that difference.
    return TestArchive::build(Format::TarBz2, {{"giga/", {}, Kind::Folder},
                                               {"giga/encoder.int8.onnx", QByteArray(200'000, 'e')},
                                               {"giga/decoder.onnx", "d"},
                                               {"giga/joiner.onnx", "j"},
                                               {"giga/tokens.txt", "<blk> 0\n"}});
}

class InputModelCardTest : public SettingsPageFixture {
protected:
    // Chooses the language before the page is made, so the card starts out selected. The reference
    // belongs to the current page and dangles after the next page.reset() or makePage().
    InputModelCard& selectedCard(SpeechLanguage language)
    {
        settings->setSpeechLanguage(language);
        makePage();
        return *page->modelCard(language);
    }

    // Every state the card takes from now on.
    static std::shared_ptr<std::vector<State>> record(InputModelCard& card)
    {
        // The list is shared with the connected lambda, which outlives this call. With the card as
        // context the connection ends when the card is destroyed, so the captured reference is not
        // used after that.
        auto states = std::make_shared<std::vector<State>>();
        QObject::connect(&card, &InputModelCard::installStateChanged, &card,
                         [states, &card] { states->push_back(card.installState()); });
        return states;
    }

    // Whether some report between 0 and 1 showed, and nothing followed the final state.
    static bool showedProgressThenEnded(const std::vector<State>& states, State::Case end)
    {
        // Both bounds are excluded, so the 0 shown right after the click does not count as
        // progress. The states 0, 0.5, Installed pass; 0, Installed fail for want of progress; 0,
        // 0.5, Installed, Installed fail because the end state must come exactly once.
        const auto progress = std::find_if(states.begin(), states.end(), [](const State& state) {
            return state.kind == State::Case::Downloading && state.progress > 0 && state.progress < 1;
        });
        return progress != states.end() && !states.empty() && states.back().kind == end &&
               std::count_if(states.begin(), states.end(), [end](const State& s) { return s.kind == end; }) ==
                   1;
    }

    // Waits for the card to leave `state`'s kind (the install runs on the downloader's threads).
    static bool waitUntil(const InputModelCard& card, State::Case kind)
    {
        // Returns true once the card has reached `kind` and false after 20 seconds. It polls, so
        // it suits states that last, such as Installed and Failed; one that came and went between
        // two polls could be missed.
        return QTest::qWaitFor([&] { return card.installState().kind == kind; }, 20'000);
    }
};

// Whatever the processor, the cards other than Russian stand for the whisper.cpp file.
TEST_F(InputModelCardTest, EachCardStandsForTheModelOfItsLanguage)
{
    // Auto and English share one model, so installing it serves both cards.
    for (const auto& [language, model] : {std::pair{SpeechLanguage::Auto, ModelDownloader::Model::whisperCpp},
                                          std::pair{SpeechLanguage::En, ModelDownloader::Model::whisperCpp},
                                          std::pair{SpeechLanguage::Ru, ModelDownloader::Model::russian}})
        EXPECT_EQ(InputModelCard({modelDownloader()}, language).model(), model);
}

TEST_F(InputModelCardTest, PercentageIsTruncatedNotRounded)
{
    // 0.29 is the telling case: 0.29 * 100 is slightly below 29 in binary floating point, so
    // truncation gives 28. 0.999 gives 99, so 100 is not shown before the download is complete.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {0.456, "45"}, {0.29, "28"}, {0.999, "99"}, {1.0, "100"}};
    for (const auto& [fraction, shown] : cases)
        EXPECT_EQ(InputModelCard::percentText(fraction), shown) << fraction;
}

TEST_F(InputModelCardTest, MissingModelDownloadsWithProgressAndEndsInstalled)
{
    // A held answer keeps the download from moving on, so the state right after the click can be
    // checked without a race.
    server.serve(ModelDownloader::whisperCppModelKey, {.body = tinyWhisperModel(), .held = true});
    InputModelCard& card = selectedCard(SpeechLanguage::Auto);
    ASSERT_EQ(card.installState(), State::idle());
    EXPECT_TRUE(card.isControlVisible());
    EXPECT_EQ(card.buttonText(), "Download model");
    EXPECT_FALSE(page->modelCard(SpeechLanguage::Ru)->isControlVisible());

    // Connected before the click, so the first Downloading state is recorded too.
    const auto states = record(card);
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    // At once, before any report: "0" and an empty bar; the click did not choose the card again.
    EXPECT_EQ(card.installState(), State::downloading(0));
    EXPECT_EQ(card.progressText(), "Downloading… 0%");
    EXPECT_EQ(card.buttonText(), QString());

    // Once the request has arrived, the release is sure to act on this download.
    ASSERT_TRUE(server.waitForRequests(ModelDownloader::whisperCppModelKey, 1));
    server.release(ModelDownloader::whisperCppModelKey);
    ASSERT_TRUE(waitUntil(card, State::Case::Installed));
    EXPECT_FALSE(card.isControlVisible());
    EXPECT_TRUE(card.modelInstalled());
    // Progress arrived between the start and the end, never after it.
    drain();
    EXPECT_TRUE(showedProgressThenEnded(*states, State::Case::Installed));
}

TEST_F(InputModelCardTest, FailedDownloadShowsItsErrorAndTriesAgain)
{
    server.serve(ModelDownloader::gigaAMArchiveKey, {.body = "unavailable", .status = 503});
    InputModelCard& card = selectedCard(SpeechLanguage::Ru);
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(card, State::Case::Failed));
    EXPECT_EQ(card.buttonText(), "Try again");
    EXPECT_EQ(card.errorText(), "The model server returned an error.");
    EXPECT_EQ(card.progressText(), QString());

    // The new answer replaces the 503 for the same key; the retry asks for the same file again.
    server.serve(ModelDownloader::gigaAMArchiveKey, {.body = russianArchive()});
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    // A retry starts over at 0 and removes the old error at once, before the server has answered.
    EXPECT_EQ(card.installState(), State::downloading(0));
    EXPECT_EQ(card.errorText(), QString());
    ASSERT_TRUE(waitUntil(card, State::Case::Installed));
    EXPECT_TRUE(downloader->locations().isRussianInstalled());
    // One request for each click. The count runs on across both serve() calls, so a hidden
    // automatic retry would show up here.
    EXPECT_EQ(server.requestCount(ModelDownloader::gigaAMArchiveKey), 2);
}

TEST_F(InputModelCardTest, BrokenTransferAndDamagedModelAreSaidApart)
{
    // This transfer completes normally; it is the content that is refused, hence the message about
    // a damaged model.
    server.serve(ModelDownloader::whisperCppModelKey, {.body = "not a model at all"});
    InputModelCard& card = selectedCard(SpeechLanguage::Auto);
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(card, State::Case::Failed));
    EXPECT_EQ(card.errorText(), "The downloaded model is incomplete or damaged.");

    // Here the bytes stop midway and the connection stays silent, so the download ends when the
    // downloader gives up. The 300 passed with the new server address keeps that wait short.
    server.serve(ModelDownloader::whisperCppModelKey, {.body = QByteArray(4096, 'z'), .stall = true});
    // The old page goes first, because its cards still work with the downloader that is about to
    // be replaced.
    page.reset();
    downloader = std::make_unique<ModelDownloader>(ModelLocations(ConfigStore::directory()),
                                                   unpinnedServer(server.baseUrl(), 300));
    InputModelCard& again = selectedCard(SpeechLanguage::Auto);
    QTest::mouseClick(again.installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(again, State::Case::Failed));
    EXPECT_EQ(again.errorText(), "The download was interrupted.");
}

// The disk fills while the Russian model unpacks: the card says so in the interface language, rather
// than call the model damaged and leave the reason to a tooltip.
TEST_F(InputModelCardTest, ADiskThatFillsWhileTheModelUnpacksIsSaidToBeFull)
{
    // The disk holds 65,536 bytes. The small archive fits, but the encoder alone needs 200,000
    // once unpacked, so the failure comes during unpacking and not during the download.
    const SmallDisk disk(64 * 1024);
    if (!disk.missing().isEmpty())
        GTEST_SKIP() << disk.missing().toStdString();
    server.serve(ModelDownloader::gigaAMArchiveKey, {.body = russianArchive()});
    downloader = std::make_unique<ModelDownloader>(ModelLocations(disk.path()),
                                                   unpinnedServer(server.baseUrl(), 10'000));
    InputModelCard& card = selectedCard(SpeechLanguage::Ru);
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(card, State::Case::Failed));
    EXPECT_EQ(card.errorText(), "Couldn't save the model. Check the free disk space.");
    // The unpacking ran out of room, not the download: the tooltip keeps the downloader's own words.
    const QList<QLabel*> labels = card.findChildren<QLabel*>();
    // The card gives out its error text but not the label, and the tooltip sits on the label, so
    // the label is found by the text it shows.
    const auto error =
        std::ranges::find_if(labels, [&](QLabel* label) { return label->text() == card.errorText(); });
    ASSERT_NE(error, labels.end());
    EXPECT_TRUE((*error)->toolTip().startsWith(QLatin1String("Not enough free disk space to unpack")))
        << (*error)->toolTip().toStdString();
    // The error stays on the card while the language changes, so its text must be made anew from
    // the kept state. The language is applied on a later turn of the event loop, hence the wait
    // before the check.
    settings->setLanguage(AppLanguage::Ru);
    drain();
    EXPECT_EQ(card.errorText(), "Не удалось сохранить модель. Проверьте свободное место на диске.");
}

TEST_F(InputModelCardTest, InstalledModelShowsNoControl)
{
    // Written before the page is made, so the card finds the model when it is created and not
    // through a download.
    ASSERT_TRUE(TinyWhisperModel::write(modelDownloader().locations().whisperCppFile()));
    InputModelCard& card = selectedCard(SpeechLanguage::Auto);
    EXPECT_EQ(card.installState(), State::installed());
    EXPECT_FALSE(card.isControlVisible());
    // The Russian card's model is still missing, but an unselected card shows no control at all.
    EXPECT_FALSE(page->modelCard(SpeechLanguage::Ru)->isControlVisible());
    // A click on the card selects it, and with its model missing the control then appears.
    QTest::mouseClick(page->modelCard(SpeechLanguage::Ru), Qt::LeftButton);
    EXPECT_TRUE(page->modelCard(SpeechLanguage::Ru)->isControlVisible());
    EXPECT_EQ(page->modelCard(SpeechLanguage::Ru)->buttonText(), "Download model");
}

TEST_F(InputModelCardTest, CardThatComesOnScreenDuringADownloadJoinsIt)
{
    server.serve(ModelDownloader::gigaAMArchiveKey, {.body = russianArchive(), .held = true});
    // Started elsewhere (the first-run setup, or an earlier visit of the page).
    QFuture<void> elsewhere = modelDownloader().ensureGigaAMModel({});
    // The download must be under way before the card exists; otherwise this would test an ordinary
    // start.
    ASSERT_TRUE(server.waitForRequests(ModelDownloader::gigaAMArchiveKey, 1));

    InputModelCard& card = selectedCard(SpeechLanguage::Ru);
    // The server is still holding the answer, so the progress and the end state all come after the
    // recording has started.
    const auto states = record(card);
    server.release(ModelDownloader::gigaAMArchiveKey);
    ASSERT_TRUE(waitUntil(card, State::Case::Installed));
    drain();
    EXPECT_TRUE(showedProgressThenEnded(*states, State::Case::Installed));
    // A single request shows that the card followed the running download and did not start its
    // own.
    EXPECT_EQ(server.requestCount(ModelDownloader::gigaAMArchiveKey), 1);
}

TEST_F(InputModelCardTest, HiddenCardKeepsItsDownloadGoing)
{
    server.serve(ModelDownloader::gigaAMArchiveKey, {.body = russianArchive(), .held = true});
    InputModelCard& russian = selectedCard(SpeechLanguage::Ru);
    QTest::mouseClick(russian.installButton(), Qt::LeftButton);
    ASSERT_TRUE(server.waitForRequests(ModelDownloader::gigaAMArchiveKey, 1));

    // Selecting another card hides the Russian one's control, but its state stays Downloading, as
    // checked below.
    QTest::mouseClick(page->modelCard(SpeechLanguage::Auto), Qt::LeftButton);
    EXPECT_EQ(settings->speechLanguage(), SpeechLanguage::Auto);
    EXPECT_FALSE(russian.isControlVisible());
    EXPECT_TRUE(page->modelCard(SpeechLanguage::Auto)->isControlVisible());
    EXPECT_EQ(russian.installState().kind, State::Case::Downloading);

    server.release(ModelDownloader::gigaAMArchiveKey);
    ASSERT_TRUE(waitUntil(russian, State::Case::Installed));
    // Selected again, the card still shows no control, now because its model is installed.
    QTest::mouseClick(&russian, Qt::LeftButton);
    EXPECT_FALSE(russian.isControlVisible());
}

TEST_F(InputModelCardTest, CardGoneBeforeItsDownloadEndsIsLeftAlone)
{
    server.serve(ModelDownloader::whisperCppModelKey, {.body = tinyWhisperModel(), .held = true});
    InputModelCard& card = selectedCard(SpeechLanguage::Auto);
    QTest::mouseClick(card.installButton(), Qt::LeftButton);
    ASSERT_TRUE(server.waitForRequests(ModelDownloader::whisperCppModelKey, 1));
    // The page and its card are destroyed while the server still holds the answer, so every later
    // report finds its receiver gone.
    page.reset();
    server.release(ModelDownloader::whisperCppModelKey);
    // No card is left to ask, so the installed file is what tells that the download went on to its
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloader->locations().isWhisperCppInstalled(); }, 20'000));
    // Delivers reports that are still queued; one that reached the destroyed card would show up
    // here.
    drain();

    // The next page finds the model there.
    EXPECT_EQ(selectedCard(SpeechLanguage::Auto).installState(), State::installed());
}

// The recognition card while a model downloads and after the download failed, in both languages.
TEST_F(InputModelCardTest, Screenshots)
{
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Half the archive step by step, then silence until the transfer gives up.
    server.serve(ModelDownloader::gigaAMArchiveKey,
                 {.body = russianArchive(), .stall = true, .trickleMs = 150});
    page.reset();
    downloader = std::make_unique<ModelDownloader>(ModelLocations(ConfigStore::directory()),
                                                   unpinnedServer(server.baseUrl(), 1500));
    // One downloader serves both passes. The first ends in a failure and installs nothing, so the
    // second finds the model missing and can download again.
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        page.reset();
        settings->setLanguage(language);
        drain();
        InputModelCard& card = selectedCard(SpeechLanguage::Ru);
        // Two levels up from the card, so the picture shows it among its surroundings.
        QWidget* section = card.parentWidget()->parentWidget();
        // Animations are brought to their end and pending events handled before the grab, so the
        // picture does not catch a half-drawn change. The language code in the name keeps the
        // second pass from overwriting the first.
        const auto save = [&](const QString& name) {
            page->finishAnimations();
            drain();
            const QString path =
                folder +
                QStringLiteral("/model-card-%1-%2.png").arg(name, LocalizationCenter::shared().tableCode());
            EXPECT_TRUE(section->grab().save(path)) << path.toStdString();
        };
        QTest::mouseClick(card.installButton(), Qt::LeftButton);
        // The server falls silent after half the archive, so the mark has to lie below 0.5. The
        // slow pieces leave time to take the picture before the transfer fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return card.installState().progress > 0.4; }, 20'000));
        save(QStringLiteral("downloading"));
        ASSERT_TRUE(waitUntil(card, State::Case::Failed));
        save(QStringLiteral("failed"));
    }
}

} // namespace
