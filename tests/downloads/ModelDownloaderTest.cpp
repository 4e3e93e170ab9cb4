/*
 * Runs the model downloader end to end against a loopback HTTP server and a temporary data folder,
 * then checks the error returned, the progress heard and the files left on disk. The fixture owns
 * the server, the data folder and one downloader; a test scripts the server's answers with
 * serve(), starts an install or a fetch, and hands the future to outcome(), which turns it into an
 * optional error. Where two operations must overlap, the answer is held, the test waits for the
 * request to arrive, and only then makes the next call and releases the answer. Parameterized
 * suites put transfer failures, hostile archives, unpacking limits, quitting and redirecting hosts
 * through one test body each. The interface language is process-wide, so tests that switch it set
 * it back to System at their end.
 */
#include "Murlowe/downloads/ModelDownloader.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/TestArchive.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>

namespace {

using TestArchive::Format;
using TestArchive::Kind;
using TestArchive::Member;

// These keys are used both as the paths the loopback server answers on and as the names its
// request counts are looked up by.
const QString kZip = ModelDownloader::modelArchiveKey;
const QString kTar = ModelDownloader::gigaAMArchiveKey;
const QString kBin = ModelDownloader::whisperCppModelKey;

// Builds a file that passes for a ggml model: four magic bytes, then filler up to exactly `size`
// bytes, so ggmlFile(300'000) is 4 + 299'996. `size` is expected to be at least 4. "lmgg" is the
// word "ggml" as a little-endian 32-bit number lies on disk.
QByteArray ggmlFile(int size = 4096)
{
    QByteArray bytes("lmgg");
    bytes.append(QByteArray(size - 4, '\x5a'));
    return bytes;
}

// `top` lets a test pack the same files under another folder name. The sizes matter to
// UnpackBounds: its total cap of 300'010 lies between the model alone (300'000) and the model with
// the 14 bytes of notes.txt.
QByteArray multilingualZip(const QString& top = QStringLiteral("Multilingual"))
{
    return TestArchive::build(Format::Zip, {{top + "/", {}, Kind::Folder},
                                            {top + "/ggml-large-v3.bin", ggmlFile(300'000)},
                                            {top + "/notes.txt", "tokenizer data"}});
}

// The order and sizes are relied on elsewhere: HostileMember inserts its member right after the
// leading folder, the incomplete-archive test drops the last entry (tokens.txt), and UnpackBounds
// sets a cap one byte below the encoder's 200'000.
std::vector<Member> russianMembers()
{
    return {{"giga/", {}, Kind::Folder},
            {"giga/encoder.int8.onnx", QByteArray(200'000, 'e')},
            {"giga/decoder.onnx", "d"},
            {"giga/joiner.onnx", "j"},
            {"giga/tokens.txt", "<blk> 0\n"}};
}

// Progress values as one caller saw them.
class ProgressLog {
public:
    // The callback holds a pointer to this log, so the log must outlive the install it is given
    // to. The lock allows values to arrive on another thread than the one that reads them.
    ModelDownloader::Progress callback()
    {
        return [this](double fraction) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(fraction);
        };
    }
    // Returns a copy taken under the lock, so a test can index and iterate it even if another
    // value arrives meanwhile.
    std::vector<double> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    // Mutable because values() is const and still has to lock.
    mutable std::mutex m_mutex;
    std::vector<double> m_values;
};

// The error a finished install failed with; nothing when it succeeded.
std::optional<ModelDownloaderError> outcome(QFuture<void> future)
{
    // qWaitFor keeps the event loop turning while it waits, so work that needs this thread's
    // events can go on; blocking in waitForFinished() at once would stop it. After 20 seconds the
    // test is marked failed and a made-up error is returned, so that a hung install cannot hang
    // the whole run.
    if (!future.isFinished() && !QTest::qWaitFor([&] { return future.isFinished(); }, 20'000)) {
        ADD_FAILURE() << "install did not finish";
        return ModelDownloaderError(QStringLiteral("Test"), 0, QStringLiteral("timed out"));
    }
    // waitForFinished() rethrows the exception stored in the future. Only the downloader's own
    // failure type becomes a result here; another exception type passes through and fails the
    // test. A future that was cancelled without an exception comes out as nullopt, just like
    // success, so a test about cancelling must look at isCanceled() as well.
    try {
        future.waitForFinished();
    } catch (const FailureOf<ModelDownloaderError>& failure) {
        return failure.error();
    }
    return std::nullopt;
}

// Every test gets a new fixture object, and with it its own data folder, server and request
// counts. Only the temporary folder is shared between the tests of one suite.
class ModelDownloaderTest : public testing::Test {
protected:
    // Runs once per suite, and again for each suite built on a derived fixture, so every suite
    // points TMPDIR at a new folder. It runs before the first fixture object exists, which is why
    // m_data is created inside this folder too.
    static void SetUpTestSuite()
    {
        // Earlier builds downloaded into the system temporary folder: this one lets the tests see
        // that nothing lands there any more.
        s_temporary = new QTemporaryDir;
        qputenv("TMPDIR", QFile::encodeName(s_temporary->path()));
    }
    static void TearDownTestSuite() { delete s_temporary; }

    // A QTemporaryDir that could not be created has no usable path, and the tests would go on to
    // write somewhere else, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_data.isValid()); }

    // Builds the downloader on the first call and returns the same one afterwards, so the timeout
    // counts only on that first call. A test that wants another timeout or other options must ask
    // for them before it calls locations(), which goes through here with the default.
    ModelDownloader& downloader(int inactivityTimeoutMs = 10'000)
    {
        if (!m_downloader)
            m_downloader = std::make_unique<ModelDownloader>(
                ModelLocations(m_data.path()), unpinnedServer(m_server.baseUrl(), inactivityTimeoutMs));
        return *m_downloader;
    }

    // Unlike the overload above, this one builds a new downloader on each call and destroys the
    // previous one, so options can change within a test. Later downloader() and locations() calls
    // then use this one. The inactivity timeout in the given options is overwritten with 10
    // seconds.
    ModelDownloader& downloader(ModelDownloader::Options options)
    {
        options.limits.inactivityTimeoutMs = 10'000;
        m_downloader = std::make_unique<ModelDownloader>(ModelLocations(m_data.path()), std::move(options));
        return *m_downloader;
    }

    const ModelLocations& locations() { return downloader().locations(); }

    // Files left in the temporary folder or in staging folders under the data directory.
    QStringList leftovers() const
    {
        // Only files are listed, not folders: the data folder of the running test is itself a
        // folder in here and must not count as a leftover.
        QStringList found = QDir(s_temporary->path()).entryList(QDir::Files | QDir::Hidden);
        QDirIterator it(m_data.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The whole path is searched, so a file deep inside a staging folder is reported along
            // with the folder itself.
            if (path.contains(QStringLiteral(".mlw-")))
                found.append(path);
        }
        return found;
    }

    // Paths are relative to the data folder and sorted, so a test can compare them with a fixed
    // list. Folders are left out: a check that this is empty still passes when an empty Models
    // folder has been created.
    QStringList dataFiles() const
    {
        QStringList found;
        QDirIterator it(m_data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(m_data.path()).relativeFilePath(it.next()));
        found.sort();
        return found;
    }

    static inline QTemporaryDir* s_temporary = nullptr;
    QTemporaryDir m_data;
    LoopbackFileServer m_server;
    // Declared last so that it is destroyed first: the downloader goes while the server it talks
    // to and the folder it writes to still exist.
    std::unique_ptr<ModelDownloader> m_downloader;
};

TEST_F(ModelDownloaderTest, InstalledModelsReportDoneWithoutAConnection)
{
    QDir().mkpath(locations().russianFolder());
    // Empty files are enough for the Russian model to count as installed here, while the
    // whisper.cpp file below gets the ggml magic bytes, since a file with other content does not
    // count as that model.
    for (const QString& name : ModelLocations::russianFileNames()) {
        QFile file(QDir(locations().russianFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile model(locations().whisperCppFile());
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write(ggmlFile());
    model.close();

    ProgressLog russian;
    ProgressLog whisperCpp;
    EXPECT_FALSE(outcome(downloader().ensureGigaAMModel(russian.callback())));
    EXPECT_FALSE(outcome(downloader().ensureWhisperCppModel(whisperCpp.callback())));
    // Exactly one value is expected: an installed model reports 1.0 without any of the steps
    // before it.
    EXPECT_EQ(russian.values(), std::vector<double>{1.0});
    EXPECT_EQ(whisperCpp.values(), std::vector<double>{1.0});
    EXPECT_EQ(m_server.requestCount(kTar) + m_server.requestCount(kBin), 0);
}

// A model file is thrown away only when it is provably not the pinned one.
TEST_F(ModelDownloaderTest, OnlyAFileThatIsNotThePinnedModelIsRemoved)
{
    const QByteArray model = ggmlFile();
    const QByteArray sha256 = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
    struct Case {
        const char* name;
        QByteArray onDisk;
        QByteArray pinnedSha256;
        bool removed;
    };
    // One extra byte makes "another file". With the checksum pinned that proves the file wrong and
    // it goes; with no checksum the same bytes prove nothing, so the file stays and the result is
    // false.
    for (const Case& c :
         {Case{"the pinned file", model, sha256, false}, Case{"another file", model + "x", sha256, true},
          Case{"nothing pinned", model + "x", {}, false}}) {
        SCOPED_TRACE(c.name);
        ModelDownloader::Options options = unpinnedServer(m_server.baseUrl(), 10'000);
        options.whisperCpp.sha256 = c.pinnedSha256;
        // The pinned checksum is part of the options a downloader is built with, so each case
        // needs a new downloader.
        ModelDownloader& pinned = downloader(options);
        QFile file(pinned.locations().whisperCppFile());
        // WriteOnly truncates, so what an earlier case left under this name does not leak into the
        // next one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.onDisk);
        file.close();
        QFuture<bool> removed = pinned.removeIfNotPinnedFile(ModelDownloader::Model::whisperCpp);
        ASSERT_TRUE(QTest::qWaitFor([&] { return removed.isFinished(); }, 10'000));
        EXPECT_EQ(removed.result(), c.removed);
        EXPECT_EQ(QFile::exists(pinned.locations().whisperCppFile()), !c.removed);
    }
}

TEST_F(ModelDownloaderTest, MultilingualArchiveReportsItsStepsAndInstalls)
{
    m_server.serve(kZip, {.body = multilingualZip()});
    ProgressLog progress;
    ASSERT_FALSE(outcome(downloader().ensureModel(progress.callback())));

    const std::vector<double> values = progress.values();
    // Needed before the indexing below: size() is unsigned, and size() - 3 on a shorter list would
    // wrap around to a huge index.
    ASSERT_GE(values.size(), 3u);
    // The list has a fixed tail: 0.9 when the transfer is complete, then 0.93, then 1.0.
    // Everything before it is transfer progress, which therefore has to stay within 0.9 and never
    // go backwards.
    EXPECT_EQ(values[values.size() - 2], 0.93);
    EXPECT_EQ(values.back(), 1.0);
    // Covers all but the last two values. With five values, i runs over 0, 1 and 2, and the value
    // at 2 is the closing 0.9. Writing i + 2 < size() avoids subtracting from an unsigned number.
    for (std::size_t i = 0; i + 2 < values.size(); ++i) {
        EXPECT_GT(values[i], 0.0);
        EXPECT_LE(values[i], 0.9);
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]);
        }
    }
    EXPECT_EQ(values[values.size() - 3], 0.9);
    EXPECT_TRUE(locations().isMultilingualInstalled());
    EXPECT_TRUE(QFile::exists(QDir(locations().multilingualFolder()).filePath("notes.txt")));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ModelDownloaderTest, FormerTopFolderNameBecomesTheCurrentOne)
{
    // The archive is the usual one except for its top folder, which carries the former name. The
    // install has to end up under the current name and leave no folder with the old one beside it.
    m_server.serve(kZip, {.body = multilingualZip(ModelLocations::legacyMultilingualDirName)});
    ASSERT_FALSE(outcome(downloader().ensureModel({})));
    EXPECT_TRUE(locations().isMultilingualInstalled());
    EXPECT_FALSE(QFileInfo::exists(
        QDir(locations().modelsRoot()).filePath(ModelLocations::legacyMultilingualDirName)));
}

TEST_F(ModelDownloaderTest, RussianArchiveLosesItsTopFolderAndReplacesAnIncompleteOne)
{
    // One empty decoder.onnx makes a Russian folder that exists but lacks the other three files,
    // so it must be replaced as a whole.
    QDir().mkpath(locations().russianFolder());
    QFile stale(QDir(locations().russianFolder()).filePath("decoder.onnx"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    m_server.serve(kTar, {.body = TestArchive::build(Format::TarBz2, russianMembers())});
    ASSERT_FALSE(outcome(downloader().ensureGigaAMModel({})));
    // The exact list shows that the archive's own "giga/" level is gone and that nothing besides
    // its four files was added.
    EXPECT_EQ(dataFiles(), QStringList({"Models/Russian/decoder.onnx", "Models/Russian/encoder.int8.onnx",
                                        "Models/Russian/joiner.onnx", "Models/Russian/tokens.txt"}));
    // The stale decoder was empty and the archive's holds "d", so the content shows that the old
    // file was replaced and not kept.
    QFile decoder(QDir(locations().russianFolder()).filePath("decoder.onnx"));
    ASSERT_TRUE(decoder.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoder.readAll(), "d");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ModelDownloaderTest, WhisperCppFileReplacesABrokenOne)
{
    {
        // The inner scope closes the file, which writes the buffered text to disk, before the
        // downloader looks at it.
        QFile broken(locations().whisperCppFile());
        QDir().mkpath(m_data.path());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<html>not a model</html>");
    }
    EXPECT_FALSE(locations().isWhisperCppInstalled());

    m_server.serve(kBin, {.body = ggmlFile(500'000)});
    ProgressLog progress;
    ASSERT_FALSE(outcome(downloader().ensureWhisperCppModel(progress.callback())));
    const std::vector<double> values = progress.values();
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back(), 1.0);
    // A single file has nothing to unpack, so its last value before 1.0 is 0.98, where the
    // archives have 0.9 and 0.93.
    EXPECT_EQ(values[values.size() - 2], 0.98);
    EXPECT_EQ(QFileInfo(locations().whisperCppFile()).size(), 500'000);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ModelDownloaderTest, UnknownLengthReportsOnlyTheFixedSteps)
{
    // Without a Content-Length, and with no size pinned by these options, there is no total to
    // divide by, so no fraction can be reported for the transfer. What remains is 0.93 and 1.0 for
    // the archive and just 1.0 for the single file.
    m_server.serve(kTar, {.body = TestArchive::build(Format::TarBz2, russianMembers()), .sendLength = false});
    m_server.serve(kBin, {.body = ggmlFile(), .sendLength = false});
    ProgressLog russian;
    ProgressLog whisperCpp;
    ASSERT_FALSE(outcome(downloader().ensureGigaAMModel(russian.callback())));
    ASSERT_FALSE(outcome(downloader().ensureWhisperCppModel(whisperCpp.callback())));
    EXPECT_EQ(russian.values(), (std::vector<double>{0.93, 1.0}));
    EXPECT_EQ(whisperCpp.values(), std::vector<double>{1.0});
}

// `name` becomes the end of the test's name, where GoogleTest accepts only letters, digits and
// underscores. `code` is the error the downloader must return for `response`.
struct TransferFailure {
    const char* name;
    LoopbackFileServer::Response response;
    int code;
};

class FailedTransfer : public ModelDownloaderTest, public testing::WithParamInterface<TransferFailure> {};

TEST_P(FailedTransfer, FailsLeavesNothingAndFreesTheSlot)
{
    const TransferFailure& c = GetParam();
    m_server.serve(kBin, c.response);
    // Half a second of silence counts as a stall here, so the "stalled" case ends long before
    // outcome() gives up at 20 seconds. This has to be the first downloader() call of the test,
    // because later ones ignore the timeout.
    const std::optional<ModelDownloaderError> error = outcome(downloader(500).ensureWhisperCppModel({}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "ModelDownloader");
    EXPECT_EQ(error->code(), c.code) << error->localizedDescription().toStdString();
    EXPECT_FALSE(QFile::exists(locations().whisperCppFile()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // Nothing of the failure is remembered: the next call asks the server again.
    m_server.serve(kBin, {.body = ggmlFile()});
    // This is the same downloader object that just failed, so the test would notice a finished
    // failure being handed out again.
    EXPECT_FALSE(outcome(downloader().ensureWhisperCppModel({})));
    // One request for the failure and one for this call. A third would mean that the downloader
    // had retried on its own.
    EXPECT_EQ(m_server.requestCount(kBin), 2);
}

// Each case isolates one check. "server_error" sends a valid model, so only the status can reject
// it. "truncated" sends 4096 bytes after announcing 8192. "not_a_model" is a complete, successful
// answer whose content is wrong, so it passes the transfer and fails at the test of the file
// itself.
INSTANTIATE_TEST_SUITE_P(
    Transfers, FailedTransfer,
    testing::Values(
        TransferFailure{
            "not_found", {.body = "missing", .status = 404}, ModelDownloaderError::httpStatusFailed},
        TransferFailure{
            "server_error", {.body = ggmlFile(), .status = 503}, ModelDownloaderError::httpStatusFailed},
        TransferFailure{
            "truncated", {.body = ggmlFile(), .declaredLength = 8192}, ModelDownloaderError::bodyTruncated},
        TransferFailure{
            "stalled", {.body = ggmlFile(), .stall = true}, ModelDownloaderError::transferStalled},
        TransferFailure{"not_a_model", {.body = "<html>"}, ModelDownloaderError::whisperCppIncomplete}),
    [](const testing::TestParamInfo<TransferFailure>& testInfo) { return testInfo.param.name; });

// `member` is the single bad entry put into an otherwise good archive. Its second value is the
// content of a file, or the target of a link.
struct HostileArchive {
    const char* name;
    Format format;
    Member member;
};

class HostileMember : public ModelDownloaderTest, public testing::WithParamInterface<HostileArchive> {};

TEST_P(HostileMember, RejectsTheArchiveAndWritesNothingOutside)
{
    const HostileArchive& c = GetParam();
    const bool russian = c.format == Format::TarBz2;
    std::vector<Member> members =
        russian ? russianMembers() : std::vector<Member>{{"Multilingual/ggml-large-v3.bin", ggmlFile()}};
    // The bad entry goes second, so a good one stands before it. The checks for empty folders
    // below therefore also cover whatever was unpacked before the bad entry was met. The zip list
    // has just one member, so for it this position is the end.
    members.insert(members.begin() + 1, c.member);
    m_server.serve(russian ? kTar : kZip, {.body = TestArchive::build(c.format, members)});

    const std::optional<ModelDownloaderError> error =
        outcome(russian ? downloader().ensureGigaAMModel({}) : downloader().ensureModel({}));
    ASSERT_TRUE(error);
    // The same kind of refusal has its own code for the Russian archive, which lets the caller
    // tell which model failed.
    EXPECT_EQ(error->code(),
              russian ? ModelDownloaderError::russianUnpackFailed : ModelDownloaderError::unpackFailed);
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // dataFiles() sees strays inside the data folder; this looks one level above it. The next line
    // checks the absolute path that the zip_absolute case names.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_data.path()).filePath("../escaped")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escaped-murlowe")));
}

// The cases try to get out by name, with ".." or a leading slash, and by kind. The links and the
// device have names that stay inside the archive's folder, so checking names alone would let them
// through.
INSTANTIATE_TEST_SUITE_P(
    Members, HostileMember,
    testing::Values(HostileArchive{"zip_parent", Format::Zip, {"Multilingual/../../../escaped", "x"}},
                    HostileArchive{"zip_absolute", Format::Zip, {"/tmp/escaped-murlowe", "x"}},
                    HostileArchive{"zip_symlink", Format::Zip, {"Multilingual/link", "/etc", Kind::Symlink}},
                    HostileArchive{"tar_parent", Format::TarBz2, {"giga/../../../escaped", "x"}},
                    HostileArchive{"tar_symlink", Format::TarBz2, {"giga/link", "../../..", Kind::Symlink}},
                    HostileArchive{
                        "tar_hardlink", Format::TarBz2, {"giga/hard", "/etc/passwd", Kind::Hardlink}},
                    HostileArchive{"tar_device", Format::TarBz2, {"giga/null", {}, Kind::CharacterDevice}}),
    [](const testing::TestParamInfo<HostileArchive>& testInfo) { return testInfo.param.name; });

// Each case puts one limit just below what its archive needs and leaves the others at 1 << 30,
// which is 1 GiB. "total" allows 300'010 of 300'014 bytes, "entry" 299'999 of 300'000, "tar_entry"
// 199'999 of 200'000, and "disk_full" reports 100'000 bytes free. `code` then shows which limit
// stopped the unpacking.
struct BoundedUnpack {
    const char* name;
    Format format;
    qint64 maxTotalBytes;
    qint64 maxEntryBytes;
    qint64 freeBytes;
    int code;
};

class UnpackBounds : public ModelDownloaderTest, public testing::WithParamInterface<BoundedUnpack> {};

TEST_P(UnpackBounds, PastACapOrTheFreeSpaceFailsWithItsOwnErrorAndLeavesNothing)
{
    const BoundedUnpack& c = GetParam();
    const bool russian = c.format == Format::TarBz2;
    m_server.serve(
        russian ? kTar : kZip,
        {.body = russian ? TestArchive::build(Format::TarBz2, russianMembers()) : multilingualZip()});
    // The last field is the function that answers how much space is free, so the disk_full case
    // needs no disk that is really full. It ignores the path it is asked about. Capturing `c` by
    // reference is fine because the parameter lives as long as the test.
    ModelArchive::Limits limits{c.maxTotalBytes, c.maxEntryBytes, 0,
                                [&c](const QString&) { return c.freeBytes; }};
    ModelDownloader::Options options = unpinnedServer(m_server.baseUrl(), 10'000);
    options.archiveLimits = limits;
    // Set before the first downloader() call, which would otherwise build a downloader without
    // these limits and keep it.
    m_downloader = std::make_unique<ModelDownloader>(ModelLocations(m_data.path()), std::move(options));

    const std::optional<ModelDownloaderError> error =
        outcome(russian ? downloader().ensureGigaAMModel({}) : downloader().ensureModel({}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "ModelDownloader");
    EXPECT_EQ(error->code(), c.code) << error->localizedDescription().toStdString();
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// The multilingual archive unpacks to 300'000 + 14 bytes, the Russian one's largest file is 200'000.
INSTANTIATE_TEST_SUITE_P(Limits, UnpackBounds,
                         testing::Values(BoundedUnpack{"total", Format::Zip, 300'010, 1 << 30, 1 << 30,
                                                       ModelDownloaderError::archiveTooLarge},
                                         BoundedUnpack{"entry", Format::Zip, 1 << 30, 299'999, 1 << 30,
                                                       ModelDownloaderError::archiveTooLarge},
                                         BoundedUnpack{"tar_entry", Format::TarBz2, 1 << 30, 199'999, 1 << 30,
                                                       ModelDownloaderError::archiveTooLarge},
                                         BoundedUnpack{"disk_full", Format::Zip, 1 << 30, 1 << 30, 100'000,
                                                       ModelDownloaderError::notEnoughSpace}),
                         [](const testing::TestParamInfo<BoundedUnpack>& testInfo) {
                             return testInfo.param.name;
                         });

TEST_F(ModelDownloaderTest, IncompleteArchivesFailTheirCompletenessTest)
{
    // Both archives are well formed and unpack without an error; they fail only because files are
    // missing. The zip has no model at all, and the Russian one lacks just tokens.txt, the last
    // member.
    m_server.serve(kZip,
                   {.body = TestArchive::build(Format::Zip, {{"Multilingual/readme.txt", "no model"}})});
    std::vector<Member> partial = russianMembers();
    partial.pop_back();
    m_server.serve(kTar, {.body = TestArchive::build(Format::TarBz2, partial)});

    const auto multilingual = outcome(downloader().ensureModel({}));
    const auto russian = outcome(downloader().ensureGigaAMModel({}));
    ASSERT_TRUE(multilingual && russian);
    // The literal 1 here and 2 below fix the numeric values of these codes, so renumbering the
    // enum fails this test even though the comparisons by name would still pass.
    EXPECT_EQ(multilingual->code(), 1);
    EXPECT_EQ(*multilingual, ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete));
    EXPECT_EQ(russian->code(), 2);
    EXPECT_EQ(*russian, ModelDownloaderError::own(ModelDownloaderError::russianIncomplete));
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ModelDownloaderTest, TwoCallersShareOneDownload)
{
    const LoopbackFileServer::Response response{.body = TestArchive::build(Format::TarBz2, russianMembers()),
                                                .held = true};
    m_server.serve(kTar, response);
    ProgressLog first;
    ProgressLog second;
    QFuture<void> a = downloader().ensureGigaAMModel(first.callback());
    // Makes sure the first install is really under way, with its answer held, before the second
    // caller arrives. Without the wait, the second call might not meet a running install.
    ASSERT_TRUE(m_server.waitForRequests(kTar, 1));
    QFuture<void> b = downloader().ensureGigaAMModel(second.callback());
    m_server.release(kTar);

    EXPECT_FALSE(outcome(a));
    EXPECT_FALSE(outcome(b));
    EXPECT_EQ(m_server.requestCount(kTar), 1);
    EXPECT_EQ(first.values().back(), 1.0);
    // A caller that joins through the plain ensure method shares the result but hears no progress.
    // The next test covers joining with progress, which has to be asked for.
    EXPECT_TRUE(second.values().empty());
}

TEST_F(ModelDownloaderTest, FollowersHearTheRunningInstallAndStartNone)
{
    // Nothing runs: following finishes at once and asks the server for nothing.
    ProgressLog idle;
    EXPECT_FALSE(outcome(downloader().follow(ModelDownloader::Model::whisperCpp, idle.callback())));
    EXPECT_TRUE(idle.values().empty());
    EXPECT_EQ(m_server.requestCount(kBin), 0);

    m_server.serve(kBin, {.body = ggmlFile(), .held = true});
    ProgressLog starter;
    ProgressLog joiner;
    ProgressLog follower;
    // Three ways to be part of one install: the call that starts it, ensure() with
    // Joining::withProgress, which would start it if none ran, and follow(), which never starts
    // one. All three futures end with the same install, and the server sees one request.
    QFuture<void> started = downloader().ensureWhisperCppModel(starter.callback());
    ASSERT_TRUE(m_server.waitForRequests(kBin, 1));
    QFuture<void> joined = downloader().ensure(ModelDownloader::Model::whisperCpp, joiner.callback(),
                                               ModelDownloader::Joining::withProgress);
    QFuture<void> followed = downloader().follow(ModelDownloader::Model::whisperCpp, follower.callback());
    m_server.release(kBin);

    EXPECT_FALSE(outcome(started));
    EXPECT_FALSE(outcome(joined));
    EXPECT_FALSE(outcome(followed));
    EXPECT_EQ(m_server.requestCount(kBin), 1);
    // Asserted rather than expected, because back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(joiner.values().empty());
    ASSERT_FALSE(follower.values().empty());
    EXPECT_EQ(joiner.values().back(), 1.0);
    EXPECT_EQ(follower.values().back(), 1.0);
}

// The program quits with an install and a fetch on their way, stopping the downloader first or
// letting it go: both end as cancelled for their callers, and what they had written goes with them.
enum class Ending { stopped, gone };

// The parameter selects how the downloader ends: by stop(), after which the object is still there
// to be asked again, or by being destroyed.
class QuitMidTransfer : public ModelDownloaderTest, public testing::WithParamInterface<Ending> {};

TEST_P(QuitMidTransfer, CancelsWhatRunsAndLeavesNothing)
{
    // Both answers are held, so neither transfer can finish before the program "quits".
    m_server.serve(kBin, {.body = ggmlFile(), .held = true});
    m_server.serve(QStringLiteral("model.gguf"), {.body = ggmlFile(), .held = true});
    const QString target = QDir(m_data.path()).filePath(QStringLiteral("llm-model/model.gguf"));
    // The -1 and the empty checksum say that neither size nor hash is known for this file.
    const ModelSource source{m_server.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), -1, {}};
    QFuture<void> install = downloader().ensureWhisperCppModel({});
    QFuture<void> fetch = downloader().fetchFile(source, target, {}, {});
    ASSERT_TRUE(m_server.waitForRequests(kBin, 1));
    ASSERT_TRUE(m_server.waitForRequests(QStringLiteral("model.gguf"), 1));

    if (GetParam() == Ending::stopped)
        downloader().stop();
    else
        m_downloader.reset();
    // Nothing waits here: stop() and the destructor must have brought both futures to their end by
    // the time they return. A future left unfinished could otherwise report to a caller after the
    // downloader is gone.
    for (QFuture<void>* ended : {&install, &fetch}) {
        ASSERT_TRUE(ended->isFinished());
        const std::optional<ModelDownloaderError> error = outcome(*ended);
        // Two endings are accepted. A future cancelled without an exception gives no error from
        // outcome(), so isCanceled() has to vouch for it; otherwise the stored error must be the
        // cancelled one.
        EXPECT_TRUE(ended->isCanceled() || error == ModelDownloaderError::cancelled())
            << (error ? error->localizedDescription().toStdString() : "finished");
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // Holds only for the stopped case. After reset() the pointer is empty, and a downloader() call
    // would quietly build a new one that is free to start downloads.
    if (m_downloader) {
        // Stopped, it starts nothing more.
        EXPECT_EQ(outcome(downloader().ensureWhisperCppModel({})), ModelDownloaderError::cancelled());
        EXPECT_EQ(m_server.requestCount(kBin), 1);
    }
    m_server.release(kBin);
    m_server.release(QStringLiteral("model.gguf"));
}

INSTANTIATE_TEST_SUITE_P(Endings, QuitMidTransfer, testing::Values(Ending::stopped, Ending::gone),
                         [](const testing::TestParamInfo<Ending>& testInfo) {
                             return testInfo.param == Ending::stopped ? "Stopped" : "Gone";
                         });

TEST_F(ModelDownloaderTest, SharedFailureReachesEveryCaller)
{
    // The answer is held so that the second caller arrives before the failure does; then one 410
    // answer must reach both with equal errors.
    const LoopbackFileServer::Response response{.body = "gone", .status = 410, .held = true};
    m_server.serve(kZip, response);
    QFuture<void> a = downloader().ensureModel({});
    ASSERT_TRUE(m_server.waitForRequests(kZip, 1));
    QFuture<void> b = downloader().ensureModel({});
    m_server.release(kZip);
    const auto errorA = outcome(a);
    const auto errorB = outcome(b);
    ASSERT_TRUE(errorA && errorB);
    EXPECT_EQ(*errorA, *errorB);
    EXPECT_EQ(errorA->code(), ModelDownloaderError::httpStatusFailed);
}

// The onboarding and settings screens show these texts as they are: in the interface language,
// with Qt's English words for a network failure kept only as its cause.
TEST(ModelDownloaderErrorText, TransferFailuresReadInTheInterfaceLanguage)
{
    struct Case {
        AppLanguage language;
        const char* httpStatus;
        const char* truncated;
        const char* refused;
    };
    // "Connection refused" stays in English in the Russian text as well, because it is the cause
    // passed in and not a text of the program.
    for (const Case& c :
         {Case{AppLanguage::En, "The model server answered with an error (HTTP 503).",
               "The model was not downloaded completely (10 of 20 bytes received).",
               "The model server cannot be reached (Connection refused). Check your internet connection "
               "and try again."},
          Case{AppLanguage::Ru, "Сервер моделей ответил ошибкой (HTTP 503).",
               "Модель скачана не полностью (получено 10 из 20 байт).",
               "Не удаётся связаться с сервером моделей (Connection refused). Проверьте подключение к "
               "интернету и повторите попытку."}}) {
        LocalizationCenter::shared().setLanguage(c.language);
        EXPECT_EQ(ModelDownloaderError::httpStatus(503).localizedDescription(),
                  QString::fromUtf8(c.httpStatus));
        EXPECT_EQ(ModelDownloaderError::truncated(10, 20).localizedDescription(),
                  QString::fromUtf8(c.truncated));
        const ModelDownloaderError refused = ModelDownloaderError::network(
            QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
        EXPECT_EQ(refused.localizedDescription(), QString::fromUtf8(c.refused));
        // Connection failures carry their own domain, where the downloader's own failures say
        // "ModelDownloader".
        EXPECT_EQ(refused.domain(), QStringLiteral("Network"));
        // A text that begins with "engine." would look like a lookup key shown in place of its
        // message.
        for (const ModelDownloaderError& error :
             {ModelDownloaderError::stalled(), ModelDownloaderError::cancelled(),
              ModelDownloaderError::own(ModelDownloaderError::tooManyRedirects)})
            EXPECT_FALSE(error.localizedDescription().startsWith(QStringLiteral("engine.")));
        // The incomplete and unpacking failures name no processor maker and keep their cause.
        static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        for (const ModelDownloaderError::Code code :
             {ModelDownloaderError::multilingualIncomplete, ModelDownloaderError::russianIncomplete,
              ModelDownloaderError::whisperCppIncomplete, ModelDownloaderError::unpackFailed,
              ModelDownloaderError::russianUnpackFailed}) {
            const QString text =
                ModelDownloaderError::own(code, QStringLiteral("bad bzip2 data")).localizedDescription();
            EXPECT_FALSE(text.startsWith(QStringLiteral("engine."))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Intel"))) << text.toStdString();
            // Works in both directions: the Russian text must contain Cyrillic letters and the
            // English one must contain none.
            EXPECT_EQ(text.contains(cyrillic), c.language == AppLanguage::Ru) << text.toStdString();
            // Only the two unpacking failures are required to show the cause, in brackets.
            if (code == ModelDownloaderError::unpackFailed ||
                code == ModelDownloaderError::russianUnpackFailed) {
                EXPECT_TRUE(text.contains(QStringLiteral("(bad bzip2 data)"))) << text.toStdString();
            }
        }
    }
    // The setting outlives this test, and later tests in the same process would otherwise run in
    // Russian.
    LocalizationCenter::shared().setLanguage(AppLanguage::System);
}

// A disk that refuses the model: the first run's screen shows the reason as it comes, so it must
// read in the interface language and name the place.
TEST_F(ModelDownloaderTest, DiskFailuresReadInTheInterfaceLanguage)
{
    // Each value is one obstacle, and each stops the fetch at a different step: creating the
    // folder, moving the finished file into place, or writing the bytes.
    enum class Refusal { folderIsAFile, targetIsAFolder, fileTooLarge };
    struct Case {
        Refusal refusal;
        const char* english;
        const char* russian;
    };
    const QByteArray body = ggmlFile(300'000);
    m_server.serve(QStringLiteral("model.gguf"), {.body = body});
    // The size and checksum are the right ones for the served body, so the disk is the only thing
    // left that can make the fetch fail.
    const ModelSource source{m_server.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), body.size(),
                             QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        LocalizationCenter::shared().setLanguage(language);
        for (const Case& c :
             {Case{Refusal::folderIsAFile, "Cannot create the folder", "Не удаётся создать папку"},
              Case{Refusal::targetIsAFolder, "Cannot move the model into place",
                   "Не удаётся переместить модель на место"},
              Case{Refusal::fileTooLarge, "Cannot write the downloaded model",
                   "Не удаётся записать скачанную модель"}}) {
            // A new folder for each case, so that a blocker from one case is not still in the way
            // in the next.
            const QTemporaryDir root;
            QString target = QDir(root.path()).filePath(QStringLiteral("llm-model/model.gguf"));
            // `named` is the path the message must mention. It is the folder by default, the
            // target when that is a folder, and empty when no path is required.
            QString named = QDir(root.path()).filePath(QStringLiteral("llm-model"));
            rlimit previousLimit{};
            // Read for every case, so the restoring call after the fetch is harmless in the cases
            // that never lowered the limit.
            getrlimit(RLIMIT_FSIZE, &previousLimit);
            switch (c.refusal) {
            case Refusal::folderIsAFile: {
                // An ordinary file takes the place of the llm-model folder, so a folder of that
                // name cannot be created.
                QFile blocker(named);
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                break;
            }
            case Refusal::targetIsAFolder:
                // The target is a folder, and one with something in it, so the finished download
                // cannot be renamed over it.
                ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
                named = target;
                break;
            case Refusal::fileTooLarge: {
                // A full disk, as the process sees it: writes past 64 KiB fail with EFBIG.
                std::signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit is lowered. The hard limit keeps its old value, which is
                // what allows the process to raise the soft one again without special rights. At
                // 65'536 bytes the 300'000-byte model cannot fit.
                rlimit small = previousLimit;
                small.rlim_cur = 64 * 1024;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
                named.clear();
                break;
            }
            }
            const std::optional<ModelDownloaderError> error =
                outcome(downloader().fetchFile(source, target, {}, {}));
            // Comes before the assertions, because a failed ASSERT leaves the function at once and
            // the rest of the process would keep running under the small limit.
            setrlimit(RLIMIT_FSIZE, &previousLimit);
            ASSERT_TRUE(error);
            const QString text = error->localizedDescription();
            EXPECT_EQ(error->domain(), QStringLiteral("FileSystem")) << text.toStdString();
            const char* expected = language == AppLanguage::Ru ? c.russian : c.english;
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(expected))) << text.toStdString();
            EXPECT_EQ(text.contains(cyrillic), language == AppLanguage::Ru) << text.toStdString();
            if (!named.isEmpty()) {
                EXPECT_TRUE(text.contains(named)) << text.toStdString();
            }
            // Asks for a file and not just for existence: in the targetIsAFolder case the folder
            // of that name is still there, and should be.
            EXPECT_FALSE(QFileInfo(target).isFile());
        }
    }
    LocalizationCenter::shared().setLanguage(AppLanguage::System);
}

// A disk that fills up in the middle of a chunk leaves Qt without an error of its own to tell: the
// reason is the system's, named in the interface language, never "(Unknown error)".
class DiskFullTest : public ModelDownloaderTest {
protected:
    // What fetching a model too large for where it goes into `target` said, in each language.
    QStringList writeFailures(const std::function<QString()>& target)
    {
        const QByteArray body = ggmlFile(300'000);
        m_server.serve(QStringLiteral("model.gguf"), {.body = body});
        const ModelSource source{m_server.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), body.size(),
                                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
        QStringList said;
        // The second language fetches to the same place as the first, so it also depends on the
        // first failure having cleaned up after itself.
        for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
            LocalizationCenter::shared().setLanguage(language);
            const QString path = target();
            const std::optional<ModelDownloaderError> error =
                outcome(downloader().fetchFile(source, path, {}, {}));
            said << (error ? error->localizedDescription() : QStringLiteral("no failure"));
            EXPECT_FALSE(QFileInfo::exists(path));
            // Looks at the whole folder, hidden files included, because a partly written download
            // need not carry the target's name.
            EXPECT_TRUE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << "the part written is removed";
        }
        LocalizationCenter::shared().setLanguage(AppLanguage::System);
        return said;
    }
};

TEST_F(DiskFullTest, AFullDiskIsSaidToBeFull)
{
    // 128 KiB is 131'072 bytes, less than half of the 300'000-byte model, so the disk fills while
    // the file is being written. Where such a disk cannot be had, missing() gives the reason and
    // the test is skipped instead of failed.
    const SmallDisk disk(128 * 1024);
    if (!disk.missing().isEmpty())
        GTEST_SKIP() << disk.missing().toStdString();
    EXPECT_EQ(
        writeFailures([&] { return disk.filePath(QStringLiteral("model.gguf")); }),
        (QStringList{"Cannot write the downloaded model (the disk is full). Check the free disk space "
                     "and try again.",
                     "Не удаётся записать скачанную модель (диск заполнен). Проверьте, хватает ли места "
                     "на диске, и повторите попытку."}));
}

TEST_F(DiskFullTest, AFileOverTheProcesssSizeLimitIsSaidToBeTooLarge)
{
    const QTemporaryDir folder;
    const FileSizeLimit limit(100 * 1000);
    // Without the limit in force the model would simply be written, and the comparison below would
    // fail for a misleading reason.
    ASSERT_TRUE(limit.isSet());
    EXPECT_EQ(writeFailures([&] { return folder.filePath(QStringLiteral("model.gguf")); }),
              (QStringList{"Cannot write the downloaded model (the file is larger than this system allows). "
                           "Check the free disk space and try again.",
                           "Не удаётся записать скачанную модель (файл больше, чем позволяет система). "
                           "Проверьте, хватает ли места на диске, и повторите попытку."}));
}

// A download lives beside the models while it runs: placing it is a rename on the same disk, and
// what a killed run leaves there is found again at the next start.
TEST_F(ModelDownloaderTest, DownloadsAreStagedInTheModelsFolder)
{
    m_server.serve(kBin, {.body = ggmlFile(), .held = true});
    // Compared with a snapshot, not with an empty list, because this test's data folder lies in
    // the temporary folder as well.
    const QStringList temporaryBefore = QDir(s_temporary->path()).entryList(QDir::AllEntries | QDir::Hidden);
    QFuture<void> install = downloader().ensureWhisperCppModel({});
    ASSERT_TRUE(m_server.waitForRequests(kBin, 1));
    // Taken while the answer is held, so the download is still in its staging place. The hidden
    // filter is needed because staging names begin with a dot.
    const QStringList staged = QDir(locations().modelsRoot()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(staged.size(), 1) << staged.join(' ').toStdString();
    EXPECT_EQ(QDir(s_temporary->path()).entryList(QDir::AllEntries | QDir::Hidden), temporaryBefore);
    m_server.release(kBin);
    EXPECT_FALSE(outcome(install));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ModelDownloaderTest, LeftoversOfAKilledRunGoAtTheNextStartAndNothingElse)
{
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const QDir data(m_data.path());
    const QDir temporary(s_temporary->path());
    // Each name is a known prefix followed by a UUID, in the data folder itself, in Models and in
    // llm-model. The last two are folders with something inside, so they have to be removed with
    // their content.
    const QStringList ours = {
        QStringLiteral("Models/.mlw-part-") + uuid,
        QStringLiteral(".mlw-part-") + uuid,
        QStringLiteral("llm-model/.mlw-part-") + uuid,
        QStringLiteral("Models/.mlw-staging-") + uuid + QStringLiteral("/Russian/encoder.int8.onnx"),
        QStringLiteral("Models/.mlw-replaced-") + uuid + QStringLiteral("/ggml-large-v3.bin"),
    };
    // Near misses that must survive: ".mlw-part-notes" has the prefix but no UUID, and "mlw-part-"
    // with the UUID lacks the leading dot. The rest are ordinary files of the program.
    const QStringList others = {
        QStringLiteral("Models/Multilingual/ggml-large-v3.bin"),
        QStringLiteral("Models/.mlw-part-notes"),
        QStringLiteral("llm-model/model.gguf"),
        QStringLiteral("llm-model/model.gguf.published"),
        QStringLiteral("history.json"),
        QStringLiteral("mlw-part-") + uuid,
    };
    for (const QString& name : ours + others) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(data.filePath(name)).path()));
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Earlier builds downloaded into the system temporary folder.
    const QString earlier = QStringLiteral("mlw-model-") + uuid + QStringLiteral(".zip");
    // Has the old prefix and ending but no UUID, so it cannot be taken for a file of the program.
    const QString stranger = QStringLiteral("mlw-model-notes.zip");
    for (const QString& name : {earlier, stranger}) {
        QFile file(temporary.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The start: the downloader's first work, before anything it is asked.
    EXPECT_FALSE(outcome(downloader().follow(ModelDownloader::Model::whisperCpp, {})));
    for (const QString& name : ours) {
        // Reduces a name to the entry that must be gone. A name that begins with a dot is already
        // that entry; for others the first two parts are kept, so
        // "Models/.mlw-staging-<uuid>/Russian/encoder.int8.onnx" is checked as
        // "Models/.mlw-staging-<uuid>". A staging folder left behind empty is thus noticed too.
        const QString top = name.section(QLatin1Char('/'), 0, name.startsWith(QStringLiteral(".")) ? 0 : 1);
        EXPECT_FALSE(QFileInfo::exists(data.filePath(top))) << top.toStdString();
    }
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(data.filePath(name))) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath(earlier)));
    EXPECT_TRUE(QFileInfo::exists(temporary.filePath(stranger)));
    // The temporary folder is shared by the suite and leftovers() lists every file in it, so this
    // one would fail the tests that run afterwards.
    QFile::remove(temporary.filePath(stranger));
}

TEST_F(ModelDownloaderTest, TwoModelsInstallInParallel)
{
    m_server.serve(kTar, {.body = TestArchive::build(Format::TarBz2, russianMembers()), .held = true});
    m_server.serve(kBin, {.body = ggmlFile(), .held = true});
    QFuture<void> russian = downloader().ensureGigaAMModel({});
    QFuture<void> whisperCpp = downloader().ensureWhisperCppModel({});
    // Both requests are open at once before either is answered.
    ASSERT_TRUE(m_server.waitForRequests(kTar, 1));
    // The first answer is still held at this point. A downloader that worked through its installs
    // one by one would never send this second request, and the wait would fail.
    ASSERT_TRUE(m_server.waitForRequests(kBin, 1));
    m_server.release(kBin);
    m_server.release(kTar);
    EXPECT_FALSE(outcome(russian));
    EXPECT_FALSE(outcome(whisperCpp));
    EXPECT_TRUE(locations().isRussianInstalled());
    EXPECT_TRUE(locations().isWhisperCppInstalled());
}

// The publishers' hosts answer a model's address with a redirect to their storage, which sends
// the file. Each case is one way that goes right or wrong, for each model.
enum class Host {
    redirectThenFile,
    fileWithoutLength,
    wrongChecksum,
    shortBody,
    shortBodyWithoutLength,
    redirectLoop
};

// An empty `failure` means that the install must succeed; otherwise it holds the expected error
// code.
struct HostCase {
    const char* name;
    Host host;
    std::optional<int> failure;
};

// Pointers to members let one test body serve all the models: which source to set in the options,
// which method starts the install, and which question tells whether it worked. `body` is a
// function, so the bytes are built when a test runs and not when the suites are registered.
struct PublishedModel {
    const char* name;
    ModelSource ModelDownloader::Options::*source;
    QByteArray (*body)();
    QFuture<void> (ModelDownloader::*ensure)(ModelDownloader::Progress);
    bool (ModelLocations::*isInstalled)() const;
};

class PublishedHost : public ModelDownloaderTest,
                      public testing::WithParamInterface<std::tuple<PublishedModel, HostCase>> {};

TEST_P(PublishedHost, InstallsWhenRightAndFailsCleanlyWhenWrong)
{
    const auto& [model, c] = GetParam();
    const QByteArray body = model.body();
    const QString resolve = QStringLiteral("resolve/model");
    const QString storage = QStringLiteral("storage/model");
    // The size and checksum pinned here always come from the complete body, whatever the server is
    // then told to send.
    ModelSource source{m_server.baseUrl().resolved(QUrl(resolve)), body.size(),
                       QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
    LoopbackFileServer::Response stored{.body = body};
    switch (c.host) {
    case Host::redirectThenFile:
        break;
    case Host::fileWithoutLength:
        stored.sendLength = false;
        break;
    case Host::wrongChecksum:
        // The bytes arrive complete and with the right size, so only the checksum can give this
        // file away.
        source.sha256 = QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex();
        break;
    case Host::shortBody:
        // The answer announces the full size and stops halfway, for example 150'000 of 300'000
        // bytes, so the transfer itself is seen to be cut short.
        stored.body = body.left(body.size() / 2);
        stored.declaredLength = body.size();
        break;
    case Host::shortBodyWithoutLength:
        // The same half, but with nothing announced. The transfer looks complete, and only the
        // pinned size shows that bytes are missing, hence a different error code from the case
        // above.
        stored.body = body.left(body.size() / 2);
        stored.sendLength = false;
        break;
    case Host::redirectLoop:
        break;
    }
    m_server.serve(storage, stored);
    // The slash makes the redirect count from the server's root. A relative "storage/model" would
    // be resolved against "resolve/model" and lead to "resolve/storage/model". In the loop case
    // the address redirects to itself.
    m_server.serve(resolve, LoopbackFileServer::redirectTo(
                                QLatin1Char('/') + (c.host == Host::redirectLoop ? resolve : storage)));
    ModelDownloader::Options options;
    // Member access binds tighter than `.*`, so this sets options.*(model.source), the one source
    // this case is about.
    options.*model.source = source;

    ProgressLog progress;
    ModelDownloader& subject = downloader(options);
    // The outer parentheses are required, because a call binds tighter than `.*`.
    const std::optional<ModelDownloaderError> error = outcome((subject.*model.ensure)(progress.callback()));
    if (c.failure) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), *c.failure) << error->localizedDescription().toStdString();
        EXPECT_FALSE((locations().*model.isInstalled)());
        EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();
    } else {
        ASSERT_FALSE(error) << error->localizedDescription().toStdString();
        EXPECT_TRUE((locations().*model.isInstalled)());
        // The fraction counts against the pinned size when the storage sends no length.
        const std::vector<double> values = progress.values();
        // 0.93 is left out because it is a fixed step that is reported even when no size is known.
        // Another value between 0 and 1 shows that bytes were counted.
        EXPECT_TRUE(std::any_of(values.begin(), values.end(),
                                [](double value) { return value > 0.0 && value < 1.0 && value != 0.93; }));
        EXPECT_EQ(values.back(), 1.0);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// Combine pairs each of the three models with each of the six cases, 18 tests in all. The
// multilingual body is a bare model file here, not the zip that the other tests serve.
INSTANTIATE_TEST_SUITE_P(
    Hosts, PublishedHost,
    testing::Combine(
        testing::Values(
            PublishedModel{"multilingual", &ModelDownloader::Options::multilingual,
                           [] { return ggmlFile(300'000); }, &ModelDownloader::ensureModel,
                           &ModelLocations::isMultilingualInstalled},
            PublishedModel{"russian", &ModelDownloader::Options::russian,
                           [] { return TestArchive::build(Format::TarBz2, russianMembers()); },
                           &ModelDownloader::ensureGigaAMModel, &ModelLocations::isRussianInstalled},
            PublishedModel{"whisper_cpp", &ModelDownloader::Options::whisperCpp,
                           [] { return ggmlFile(500'000); }, &ModelDownloader::ensureWhisperCppModel,
                           &ModelLocations::isWhisperCppInstalled}),
        testing::Values(
            HostCase{"redirect_then_file", Host::redirectThenFile, std::nullopt},
            HostCase{"without_length", Host::fileWithoutLength, std::nullopt},
            HostCase{"wrong_checksum", Host::wrongChecksum, ModelDownloaderError::checksumMismatch},
            HostCase{"short_body", Host::shortBody, ModelDownloaderError::bodyTruncated},
            HostCase{"short_body_without_length", Host::shortBodyWithoutLength,
                     ModelDownloaderError::wrongSize},
            HostCase{"redirect_loop", Host::redirectLoop, ModelDownloaderError::tooManyRedirects})),
    [](const testing::TestParamInfo<std::tuple<PublishedModel, HostCase>>& testInfo) {
        // Joins both names, for example "russian_short_body", so that each pair has a unique test
        // name.
        return std::string(std::get<0>(testInfo.param).name) + "_" + std::get<1>(testInfo.param).name;
    });

TEST_F(ModelDownloaderTest, FetchedFileIsPlacedOnlyOnceItsChecksPass)
{
    const QByteArray body = ggmlFile(100'000);
    m_server.serve(QStringLiteral("model.gguf"), {.body = body});
    const QString target = QDir(m_data.path()).filePath(QStringLiteral("llm-model/model.gguf"));
    // The size is right and only the checksum belongs to other bytes, so the file is downloaded in
    // full and refused at the last check.
    ModelSource source{m_server.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), body.size(),
                       QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex()};

    const auto wrong = outcome(downloader().fetchFile(source, target, {}, {}));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code(), ModelDownloaderError::checksumMismatch);
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(' ').toStdString();

    // The same address and target work once the checksum fits, so the refusal before left nothing
    // that blocks a second try.
    source.sha256 = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    EXPECT_FALSE(outcome(downloader().fetchFile(source, target, {}, {})));
    EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("llm-model/model.gguf")});
}

// Compares option values only; nothing is requested from the address used here.
TEST(ModelServer, ServesTheFixedKeysWithThePublishersChecksForTheSameFiles)
{
    const QUrl base(QStringLiteral("https://mirror.example/bucket/"));
    const ModelDownloader::Options server = ModelDownloader::Options::server(base);
    const ModelDownloader::Options published = ModelDownloader::Options::published();
    // The multilingual source has no size or checksum: this server keeps a zip while the publisher
    // has a different kind of file, so the published values could not match. The other two are the
    // same files in both places and reuse the published values.
    EXPECT_EQ(
        server.multilingual,
        (ModelSource{QUrl(QStringLiteral("https://mirror.example/bucket/models/multilingual.zip")), -1, {}}));
    EXPECT_TRUE(server.multilingualIsZipArchive);
    EXPECT_FALSE(published.multilingualIsZipArchive);
    EXPECT_EQ(server.russian,
              (ModelSource{QUrl(QStringLiteral("https://mirror.example/bucket/models/russian.tar.bz2")),
                           published.russian.size, published.russian.sha256}));
    EXPECT_EQ(server.whisperCpp,
              (ModelSource{
                  QUrl(QStringLiteral("https://mirror.example/bucket/models/ggml-large-v3-turbo-q5_0.bin")),
                  published.whisperCpp.size, published.whisperCpp.sha256}));
}

TEST(ModelLocations, MigrationRenamesOnlyWhereTheNewNameIsFree)
{
    struct Case {
        bool former;
        bool current;
        QStringList expected;
    };
    const QString former = ModelLocations::legacyRussianDirName;
    const QString current = ModelLocations::russianDirName;
    // The four cases are all the combinations of the two folders. Where both exist, both must
    // remain, because renaming would collide with the folder already in use.
    for (const Case& c : {Case{true, false, {current}}, Case{true, true, {current, former}},
                          Case{false, false, {}}, Case{false, true, {current}}}) {
        QTemporaryDir data;
        const ModelLocations locations(data.path());
        QDir root(locations.modelsRoot());
        // The inner folder marks the content, so the check at the end can tell a real rename from
        // a new, empty folder with the right name.
        if (c.former)
            root.mkpath(former + "/inner");
        if (c.current)
            root.mkpath(current);
        locations.migrateLegacyFolders();
        QStringList expected = c.expected;
        // The listing is sorted by name, so the expected names are sorted too and the test does
        // not depend on which of them comes first.
        expected.sort();
        EXPECT_EQ(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);
        if (c.former && !c.current) {
            EXPECT_TRUE(QFileInfo::exists(root.filePath(current + "/inner")));
        }
    }
}

} // namespace
