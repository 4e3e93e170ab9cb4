#include "Murlowe/correction/LLMModelFile.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The clean-up model is gigabytes: reading it all again at every start is what these tests count.
class LLMModelFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server.serve(u"model.gguf"_qs, {.body = m_body});
    }

    // One load as the host runs it, off this thread (the file server answers on it); what it threw.
    std::exception_ptr load()
    {
        QFuture<void> loading = QtConcurrent::run([this] {
            LLMModelFile::ensure(
                m_downloader, m_source, path(), [this](double fraction) { m_lastProgress = fraction; },
                [] { return false; },
                [this](const QString& file, const std::function<bool()>& isCancelled) {
                    ++m_hashes;
                    return ModelFileCheck::sha256Hex(file, isCancelled);
                });
        });
        if (!QTest::qWaitFor([&] { return loading.isFinished(); }, 20'000))
            return std::make_exception_ptr(std::runtime_error("the load did not finish"));
        try {
            loading.waitForFinished();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    QString path() const { return m_folder.filePath(u"llm-model/model.gguf"_qs); }
    QByteArray onDisk() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int requests() const { return m_server.requestCount(u"model.gguf"_qs); }

    QTemporaryDir m_folder;
    QByteArray m_body = QByteArray(300'000, 'g') + "GGUF tail";
    LoopbackFileServer m_server;
    ModelDownloader m_downloader{ModelLocations(m_folder.path()), ModelDownloader::Options()};
    ModelSource m_source{m_server.baseUrl().resolved(QUrl(u"model.gguf"_qs)), -1,
                         QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex()};
    std::atomic_int m_hashes = 0;
    std::atomic<double> m_lastProgress = 0.0;
};

TEST_F(LLMModelFileTest, ALoadAfterThePlacedFileWasCheckedReadsItNoMore)
{
    ASSERT_FALSE(load());
    EXPECT_EQ(requests(), 1);
    // The transfer checked every byte as it came: no second pass over the new file.
    EXPECT_EQ(m_hashes.load(), 0);
    EXPECT_EQ(m_lastProgress.load(), 1.0);

    for (int start = 0; start < 2; ++start) {
        m_lastProgress = 0.0;
        ASSERT_FALSE(load());
        EXPECT_EQ(m_hashes.load(), 0);
        EXPECT_EQ(m_lastProgress.load(), 1.0);
    }
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(onDisk(), m_body);
}

// The record only spares work: the model serves without it, and the failure to keep it is said
// once, not at every load that reads the file again for want of it.
TEST_F(LLMModelFileTest, ARecordThatCannotBeWrittenIsLoggedOnce)
{
    const QString record = path() + u".checked"_qs;
    ASSERT_TRUE(QDir().mkpath(record + u"/in-the-way"_qs)); // a folder where the record goes
    const LogCapture log;
    for (int start = 0; start < 3; ++start)
        ASSERT_FALSE(load());
    EXPECT_EQ(m_hashes.load(), 2) << "every later load reads the file again";
    EXPECT_EQ(onDisk(), m_body);
    const QStringList said = log.matching(record);
    ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(u"Murlowe: "_qs + record + u" not written — "_qs))
        << said[0].toStdString();
}

// Whatever the record cannot vouch for is read in full again; a file that fails is fetched anew,
// and either way the load after it trusts the record once more.
TEST_F(LLMModelFileTest, AChangedFileOrAMissingRecordIsCheckedInFull)
{
    enum class Change { recordMissing, recordCorrupt, recordOfAnotherFile, touched, grown, damagedInPlace };
    const struct {
        const char* name;
        Change change;
        bool refused;
    } cases[] = {
        {"record missing", Change::recordMissing, false},
        {"record corrupt", Change::recordCorrupt, false},
        {"record of another file", Change::recordOfAnotherFile, false},
        {"modification time changed", Change::touched, false},
        {"grown", Change::grown, true},
        {"damaged in place", Change::damagedInPlace, true},
    };
    ASSERT_FALSE(load());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList records =
            QDir(QFileInfo(path()).path()).entryList({u"model.gguf.*"_qs}, QDir::Files | QDir::Hidden);
        const QString record =
            records.isEmpty() ? QString() : QFileInfo(path()).dir().filePath(records.first());
        QFile file(path());
        switch (c.change) {
        case Change::recordMissing:
            ASSERT_FALSE(record.isEmpty());
            ASSERT_TRUE(QFile::remove(record));
            break;
        case Change::recordCorrupt: {
            QFile broken(record);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("{\"size\": ");
            break;
        }
        case Change::recordOfAnotherFile:
            // A build pinning another model under the same name.
            m_source.sha256 = QCryptographicHash::hash(m_body + "v2", QCryptographicHash::Sha256).toHex();
            m_server.serve(u"model.gguf"_qs, {.body = m_body + "v2"});
            break;
        case Change::touched:
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600),
                                         QFileDevice::FileModificationTime));
            break;
        case Change::grown:
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("x");
            break;
        case Change::damagedInPlace:
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(1000);
            file.write("!");
            break;
        }
        file.close();
        const QByteArray expected = c.change == Change::recordOfAnotherFile ? m_body + "v2" : m_body;
        const int requestsBefore = requests();
        m_hashes = 0;
        ASSERT_FALSE(load());
        EXPECT_EQ(m_hashes.load(), 1);
        const bool fetchedAgain = c.refused || c.change == Change::recordOfAnotherFile;
        EXPECT_EQ(requests(), requestsBefore + (fetchedAgain ? 1 : 0));
        EXPECT_EQ(onDisk(), expected);

        m_hashes = 0;
        ASSERT_FALSE(load());
        EXPECT_EQ(m_hashes.load(), 0);
        m_source.sha256 = QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex();
        m_server.serve(u"model.gguf"_qs, {.body = m_body});
        if (c.change == Change::recordOfAnotherFile) {
            ASSERT_FALSE(load());
        }
    }
}

// The record only spares the reading: a file that was never right is refused however it got there.
TEST_F(LLMModelFileTest, AFileThatFailsItsCheckIsNeverUsed)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
    QFile planted(path());
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray(m_body.size(), 'z'));
    planted.close();
    m_server.serve(u"model.gguf"_qs, {.body = "unavailable", .status = 503});

    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::exception_ptr failure = load();
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const FailureOf<LocalModelError>& error) {
            EXPECT_EQ(error.error().code, LocalModelError::Code::downloadFailed);
        } catch (...) {
            ADD_FAILURE() << "another failure";
        }
        EXPECT_FALSE(QFile::exists(path()));
        planted.open(QIODevice::WriteOnly);
        planted.write(QByteArray(m_body.size(), 'z'));
        planted.close();
    }
}

} // namespace
