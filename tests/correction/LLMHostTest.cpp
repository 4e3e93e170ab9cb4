/*
 * Takes the host of the local language model through download, check, load, generation and purge,
 * with a tiny random model served over loopback. A test builds a host with makeHost or its own
 * options, calls prepare, process, disableAndPurge or followSetting, and then lets the event loop
 * run until the shared state reports the expected phase. The host's status can be read right after
 * a call, while phases reach the state later. Request counts on the server and the files in the
 * download folder show whether a step really fetched, kept or deleted the model.
 */
#include "Murlowe/correction/LLMHost.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/correction/PostProcessing.h"
#include "Murlowe/correction/PostProcessingError.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TinyChatModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Phase = PostProcModelState::Phase;
using Status = LLMHost::Status;

const QString kText = u"мне кажется дорожная карта слабовато"_qs;

// Holds what a host works with: the server, the downloader and the state. Tests keep the host in a
// local variable, so it is gone before these members are.
class LLMHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile file(TinyChatModel::path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The same bytes are served and hashed, so the default checksum in makeHost matches the
        // download.
        model = file.readAll();
        server.serve(u"model.gguf"_qs, {model});
    }

    // Only a null sha256 is replaced by the model's real hash; any other value is pinned as given.
    // Each call also replaces the spy, so publishedPhases reports only what came after the latest
    // host was made.
    std::shared_ptr<LLMHost> makeHost(QByteArray sha256 = {}, bool supported = true)
    {
        LLMHost::Options options;
        options.downloadBase = folder.filePath(u"llm-model"_qs);
        options.model = {server.baseUrl().resolved(QUrl(u"model.gguf"_qs)), -1,
                         sha256.isNull() ? QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()
                                         : sha256};
        options.isSupported = [supported] { return supported; };
        // Copied here, so a test that needs isWanted must set it before calling makeHost.
        options.isWanted = isWanted;
        auto host = std::make_shared<LLMHost>(options, downloader, state);
        phases = std::make_unique<QSignalSpy>(&state, &PostProcModelState::phaseChanged);
        return host;
    }

    // Processes events while it waits, which the loopback server needs to answer and the state
    // needs to change. It returns at once if the state already has the phase, so a test that waits
    // for the same phase again first sets the state to idle.
    bool waitForPhase(const Phase& phase)
    {
        return QTest::qWaitFor([&] { return state.phase() == phase; }, 20'000);
    }

    QList<Phase> publishedPhases() const
    {
        QList<Phase> list;
        for (const QList<QVariant>& arguments : *phases)
            list.append(arguments.at(0).value<Phase>());
        return list;
    }

    // Waiting on the future rethrows the exception stored in it. A normal result gives nullopt,
    // and a failure of another type passes through to the test.
    static std::optional<PostProcessingError::Code> notReadyFailure(QFuture<QString> future)
    {
        try {
            future.waitForFinished();
        } catch (const FailureOf<PostProcessingError>& failure) {
            return failure.error().code;
        }
        return std::nullopt;
    }

    // Has to name the same folder as the options in makeHost, or the checks on its contents would
    // look in the wrong place.
    QString downloadBase() const { return folder.filePath(u"llm-model"_qs); }

    QTemporaryDir folder;
    std::function<bool()> isWanted;
    QByteArray model;
    LoopbackFileServer server;
    // Built from the folder's path, so folder must stay declared above it.
    ModelDownloader downloader{ModelLocations(folder.path()), ModelDownloader::Options()};
    PostProcModelState state;
    std::unique_ptr<QSignalSpy> phases;
};

TEST_F(LLMHostTest, FirstTranscriptStartsTheDownloadThenTheModelAnswers)
{
    auto host = makeHost();
    // The call fails at once instead of waiting for the model, but it also starts the load, as the
    // next line shows.
    EXPECT_EQ(notReadyFailure(host->process(kText, {})), PostProcessingError::Code::modelNotReady);
    EXPECT_EQ(host->status(), Status::loading);
    // Asking again while loading starts nothing new.
    EXPECT_EQ(notReadyFailure(host->process(kText, {})), PostProcessingError::Code::modelNotReady);
    host->prepare();

    ASSERT_TRUE(waitForPhase(Phase::ready()));
    EXPECT_EQ(host->status(), Status::ready);
    // Two process calls and one prepare led to a single download.
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 1);
    EXPECT_TRUE(QFile::exists(host->modelPath()));
    const QList<Phase> published = publishedPhases();
    ASSERT_GE(published.size(), 3);
    EXPECT_EQ(published.first(), Phase::downloading(0.0));
    EXPECT_TRUE(published.contains(Phase::preparing()));
    // A finished transfer shows as preparing, not as a download at 100 %.
    EXPECT_FALSE(published.contains(Phase::downloading(1.0)));
    EXPECT_EQ(published.last(), Phase::ready());

    // The random model's answer never keeps the words, so the guard hands back the input.
    QFuture<QString> answer = host->process(kText, {GlossaryEntry{u"1"_qs, u"Kafka"_qs, {}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 20'000));
    EXPECT_EQ(answer.result(), kText);

    // A model already on disk is checked and used without another download.
    host = makeHost();
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::ready()));
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 1);
}

TEST_F(LLMHostTest, ModelFailingItsChecksumIsNeverKeptOrLoaded)
{
    // 64 characters is the length of a SHA-256 in hex, so the value is well formed and only fails
    // to match the model.
    auto host = makeHost(QByteArray(64, 'a'));
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::failed()));
    EXPECT_EQ(host->status(), Status::failed);
    // The interface learns why.
    EXPECT_EQ(state.phase().failure(), (LocalModelError{LocalModelError::Code::checksumMismatch, {}}));
    EXPECT_TRUE(QDir(downloadBase()).entryList(QDir::Files).isEmpty());

    // No retry until prepare() is called again.
    EXPECT_EQ(notReadyFailure(host->process(kText, {})), PostProcessingError::Code::modelNotReady);
    EXPECT_EQ(host->status(), Status::failed);
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 1);
    // The state still says failed from the first attempt; without this reset the wait below would
    // end before the second one had run.
    state.set(Phase::idle());
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::failed()));
    // The rejected file was not kept, so the second attempt has to fetch it again.
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 2);

    // Without a checksum setting nothing is even fetched.
    host = makeHost(QByteArray(""));
    state.set(Phase::idle());
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::failed()));
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 2);
    EXPECT_EQ(state.phase().failure(), (LocalModelError{LocalModelError::Code::checksumMissing, {}}));

    // A server that refuses the file: the reason carries its answer.
    server.serve(u"model.gguf"_qs, {.body = "unavailable", .status = 503});
    // Back to the right checksum, so only the server's refusal can make this load fail.
    host = makeHost();
    state.set(Phase::idle());
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::failed()));
    ASSERT_TRUE(state.phase().failure());
    EXPECT_EQ(state.phase().failure()->code, LocalModelError::Code::downloadFailed);
    EXPECT_TRUE(state.phase().failure()->detail.contains(u"503"_qs))
        << state.phase().failure()->detail.toStdString();
}

TEST_F(LLMHostTest, PinnedModelBehindARedirectLoadsAndCountsAgainstItsSize)
{
    // The hub answers the resolve address with a redirect to its storage, which may send no length.
    server.serve(u"resolve/model.gguf"_qs, LoopbackFileServer::redirectTo(u"/storage/model.gguf"_qs));
    // With no length in the answer, progress can't be worked out from the transfer alone; the size
    // pinned in the options has to supply the total.
    server.serve(u"storage/model.gguf"_qs, {.body = model, .sendLength = false});
    LLMHost::Options options;
    options.downloadBase = downloadBase();
    options.model = {server.baseUrl().resolved(QUrl(u"resolve/model.gguf"_qs)), model.size(),
                     QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()};
    options.isSupported = [] { return true; };
    auto host = std::make_shared<LLMHost>(options, downloader, state);
    phases = std::make_unique<QSignalSpy>(&state, &PostProcModelState::phaseChanged);
    host->prepare();

    ASSERT_TRUE(waitForPhase(Phase::ready()));
    const QList<Phase> published = publishedPhases();
    // A fraction above zero appears only if the bytes received were set against the pinned size.
    EXPECT_TRUE(std::any_of(published.begin(), published.end(), [](const Phase& phase) {
        return phase.kind() == Phase::Kind::downloading && phase.fraction() > 0.0;
    }));
    // Only the model and the record of its check: nothing staged is left beside it.
    const QString name = QFileInfo(host->modelPath()).fileName();
    // Hidden files are listed too, so a leftover under a dot name would also break the exact
    // match.
    EXPECT_EQ(QDir(downloadBase()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{name, name + u".checked"_qs}));
}

TEST_F(LLMHostTest, WithoutAPinnedChecksumTheHubsPublishedOneDecides)
{
    const QByteArray sha256 = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
    const QByteArray otherSha256 = QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
    const QByteArray size = QByteArray::number(model.size());
    const QString revision(40, u'c');
    // Each row pairs what the hub's redirect says with the outcome. The tag has to be read without
    // its quotes, its W/ prefix or regard to case. With a wrong checksum or size the file is
    // requested and then refused, so fetchesTheFile is true while loads is false; with nothing
    // published, or a branch name in the address, storage is never asked.
    const struct {
        const char* name;
        QString revision;
        QByteArray etag; // empty: no headers
        QByteArray size;
        QByteArray pinned;
        bool loads;
        bool fetchesTheFile;
    } cases[] = {
        {"the hub's checksum and size", revision, '"' + sha256 + '"', size, {}, true, true},
        {"a weak tag in capitals", revision, "W/\"" + sha256.toUpper() + '"', size, {}, true, true},
        {"a wrong checksum", revision, '"' + otherSha256 + '"', size, {}, false, true},
        {"a wrong size", revision, '"' + sha256 + '"', QByteArray::number(model.size() + 1), {}, false, true},
        {"nothing published", revision, {}, {}, {}, false, false},
        {"a pinned checksum wins", revision, '"' + otherSha256 + '"', size, sha256, true, true},
        {"a branch instead of a revision", u"main"_qs, '"' + sha256 + '"', size, {}, false, false},
    };
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Every case has its own addresses and download folder, so its request counts start at
        // zero and no earlier model can be found on disk.
        const QString storage = u"storage%1/model.gguf"_qs.arg(index);
        const QString resolve = u"repo%1/resolve/%2/model.gguf"_qs.arg(index).arg(each.revision);
        LoopbackFileServer::Response redirect = LoopbackFileServer::redirectTo(u"/"_qs + storage);
        if (!each.etag.isEmpty())
            redirect.headers = {{"X-Linked-Etag", each.etag}, {"X-Linked-Size", each.size}};
        server.serve(resolve, redirect);
        server.serve(storage, {model});
        LLMHost::Options options;
        // The index moves on here, after its last use for this case.
        options.downloadBase = folder.filePath(u"case%1"_qs.arg(index++));
        options.model = {server.baseUrl().resolved(QUrl(resolve)), -1, each.pinned};
        options.isSupported = [] { return true; };
        // The previous case left ready or failed behind, which could satisfy this case's wait too
        // early.
        state.set(Phase::idle());
        auto host = std::make_shared<LLMHost>(options, downloader, state);
        host->prepare();

        ASSERT_TRUE(waitForPhase(each.loads ? Phase::ready() : Phase::failed()));
        EXPECT_EQ(QFile::exists(host->modelPath()), each.loads);
        EXPECT_EQ(server.requestCount(storage), each.fetchesTheFile ? 1 : 0);
        // Only the cases that loaded on the hub's word go on; the rest have no published checksum
        // to remember.
        if (!each.loads || !each.pinned.isEmpty())
            continue;
        // The next load checks the file against what the hub said without asking it again.
        const int asked = server.requestCount(resolve);
        host = std::make_shared<LLMHost>(options, downloader, state);
        state.set(Phase::idle());
        host->prepare();
        ASSERT_TRUE(waitForPhase(Phase::ready()));
        EXPECT_EQ(server.requestCount(resolve), asked);
        EXPECT_EQ(server.requestCount(storage), 1);
    }
}

TEST_F(LLMHostTest, UnsupportedMachineNeverLoads)
{
    // Checksum and server are in order, so the missing request below is due to isSupported alone.
    auto host = makeHost({}, false);
    EXPECT_EQ(notReadyFailure(host->process(kText, {})), PostProcessingError::Code::modelNotReady);
    EXPECT_EQ(host->status(), Status::unsupported);
    ASSERT_TRUE(waitForPhase(Phase::unsupported()));
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 0);
}

TEST_F(LLMHostTest, PurgeWithNothingDownloadedOnlyResets)
{
    auto host = makeHost();
    host->disableAndPurge();
    EXPECT_EQ(host->status(), Status::idle);
    // Idle is published exactly once, even though there was nothing to delete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return phases->count() == 1; }, 5000));
    EXPECT_EQ(publishedPhases(), QList<Phase>{Phase::idle()});
}

TEST_F(LLMHostTest, PurgeDuringDownloadWinsOverTheLateLoad)
{
    LoopbackFileServer::Response held{model};
    // The server takes the request but keeps its answer back, which holds the load in mid-download
    // until release.
    held.held = true;
    server.serve(u"model.gguf"_qs, held);
    auto host = makeHost();
    host->prepare();
    // Without this wait the purge could come before the download had begun, and the late load
    // would not be tested.
    ASSERT_TRUE(server.waitForRequests(u"model.gguf"_qs, 1));
    host->disableAndPurge();
    EXPECT_EQ(host->status(), Status::idle);
    EXPECT_FALSE(QFileInfo::exists(downloadBase()));

    // Lets the answer go only after the purge, so the old load has its chance to report a phase or
    // write the file.
    server.release(u"model.gguf"_qs);
    host.reset(); // waits for the cancelled load to end
    // Delivers whatever the ending load still had queued for this thread; otherwise a late phase
    // would go unnoticed by the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.phase(), Phase::idle());
    EXPECT_FALSE(QFileInfo::exists(downloadBase()));
}

TEST_F(LLMHostTest, PurgeStopsARunningGenerationAndDeletesTheModel)
{
    auto host = makeHost();
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::ready()));
    // A long input, so that the generation is still under way when the purge arrives on the next
    // line.
    QFuture<QString> answer = host->process(QString(600, u'а'), {});
    host->disableAndPurge();
    EXPECT_EQ(host->status(), Status::idle);
    // No waiting here: the folder must be gone by the time disableAndPurge returns.
    EXPECT_FALSE(QFileInfo::exists(downloadBase()));
    // A cancelled generation still has to finish its future, or its caller would wait forever.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 20'000));
    try {
        answer.waitForFinished();
        ADD_FAILURE() << "the generation ran to its end after the purge";
    } catch (const FailureOf<LocalModelError>& failure) {
        EXPECT_EQ(failure.error().code, LocalModelError::Code::cancelled);
    }
}

TEST_F(LLMHostTest, DeadlineAbortsTheGenerationAndTheModelStaysUsable)
{
    auto host = makeHost();
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::ready()));
    auto processor = std::make_shared<LocalLLMPostProcessor>(*host);
    const QString longText(600, u'б');
    // A hundredth of a second is far too short for 600 characters, so the deadline wins and the
    // caller gets the input back unchanged.
    QFuture<QString> raced = PostProcessing::run(processor, longText, {}, Scheduler::main(), 0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raced.isFinished(); }, 5000));
    EXPECT_EQ(raced.result(), longText);

    // The deadline of 60 s is longer than the 20 s the test waits, so an answer in time can't come
    // from the deadline: the model must be free again after the aborted run.
    QFuture<QString> next = PostProcessing::run(processor, kText, {}, Scheduler::main(), 60.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.isFinished(); }, 20'000));
    EXPECT_EQ(next.result(), kText);
}

TEST_F(LLMHostTest, RequestsOutOfStepWithTheSettingAreIgnored)
{
    // Atomic because the host may read it from another thread, and declared before the host
    // because the lambda refers to it for as long as the host lives.
    std::atomic_bool wanted = false;
    isWanted = [&] { return wanted.load(); };
    auto host = makeHost();
    host->prepare(); // arrives after the switch went off again
    EXPECT_EQ(host->status(), Status::idle);

    wanted = true;
    host->prepare();
    ASSERT_TRUE(waitForPhase(Phase::ready()));
    // The setting says wanted, so this purge must leave both the loaded model and its file alone.
    host->disableAndPurge(); // arrives after the switch came back on
    EXPECT_EQ(host->status(), Status::ready);
    EXPECT_TRUE(QFile::exists(host->modelPath()));

    wanted = false;
    host->disableAndPurge();
    EXPECT_EQ(host->status(), Status::idle);
    EXPECT_FALSE(QFileInfo::exists(downloadBase()));
    // One download in the whole test: the ignored prepare fetched nothing, and the ignored purge
    // made no second fetch necessary.
    EXPECT_EQ(server.requestCount(u"model.gguf"_qs), 1);
}

// The settings switch on the main thread; the host acts on its own, as the switch stands then.
TEST_F(LLMHostTest, FollowingTheSettingPreparesOrPurgesOffTheCallersThread)
{
    std::atomic_bool wanted = true;
    isWanted = [&] { return wanted.load(); };
    auto host = makeHost();
    host->followSetting();
    ASSERT_TRUE(waitForPhase(Phase::ready()));
    EXPECT_TRUE(QFile::exists(host->modelPath()));

    wanted = false;
    host->followSetting();
    // The purge runs on another thread, so the test waits for the folder to vanish instead of
    // checking right after the call, as it can with disableAndPurge.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(downloadBase()); }, 20'000));
    // Checked as soon as the folder is gone, so the host has to turn idle before it deletes the
    // files.
    EXPECT_EQ(host->status(), Status::idle);
}

TEST(LLMHostTokenLimitTest, GrowsWithTheCharactersOfTheInput)
{
    // Empty text and 50 characters both get the minimum of 64 tokens; 51 characters give 66 and
    // 300 give 232, so the rows mark the point where the limit starts to grow.
    const struct {
        QString text;
        int limit;
    } cases[] = {
        {QString(), 64},
        {QString(50, u'x'), 64},
        {QString(51, u'x'), 66},
        {QString(300, u'x'), 232},
        // characters, not code units: 51 letters with a combining mark each
        {QString(u"и\u0306"_qs).repeated(51), 66},
    };
    for (const auto& item : cases)
        EXPECT_EQ(LLMHost::maxTokens(item.text), item.limit);
}

} // namespace
