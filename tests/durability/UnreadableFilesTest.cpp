/*
 * Writes bytes that cannot be parsed where a store expects its file, then loads the store and
 * saves to it twice. Loading and saving go through StoreScript, so the test runs the same store
 * code as the saver process. Each pairing of file and form gets its own home folder, which keeps
 * the count of kept copies at one.
 */
#include "Murlowe/base/ConfigStore.h"
#include "tests/durability/StoreScript.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so the test
// establishes separately that the copy exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The copies of `name` kept aside in `folder`.
QStringList keptCopies(const QDir& folder, const QString& name)
{
    return folder.entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
}

// Every form a file no store can use takes: a store's load moves it aside at once, whole, with one
// log line, before anything could be saved over it; the saves that follow leave the copy alone.
TEST(UnreadableFiles, EveryStoreKeepsAFileItCannotReadAsideAtLoad)
{
    const QByteArray history =
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","date":1,"text":"a dictation","duration":2}])";
    // The brackets balance, but 2000 levels are more than Qt's JSON parser accepts.
    const QByteArray nested = QByteArray(2000, '[') + QByteArray(2000, ']');
    const struct {
        const char* form;
        // The junk form passes its length, 22, because it contains zero bytes that would otherwise
        // end the string early.
        QByteArray bytes;
    } forms[] = {
        {"junk", QByteArray("\x89PNG\r\n\x1a\n\0\0 not a store", 22)},
        {"truncated", history.left(history.size() / 2)},
        {"empty", QByteArray()},
        {"deeply nested", nested},
    };
    const struct {
        StoreScript::Store store;
        const char* file;
    } stores[] = {
        {StoreScript::Store::config, "config.json"},
        {StoreScript::Store::history, "history.json"},
        {StoreScript::Store::glossary, "glossary.json"},
        {StoreScript::Store::glossary, "glossary_outbox.json"},
    };
    for (const auto& store : stores) {
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(store.file) + ", " + form.form);
            PrivateHome home;
            ASSERT_TRUE(ConfigStore::ensureDirectory());
            const QDir folder(ConfigStore::directory());
            const QString path = folder.filePath(QString::fromLatin1(store.file));
            {
                // The inner scope closes the file, so all bytes are on disk before the load.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(form.bytes);
            }
            const LogCapture log;
            StoreScript::loaded(store.store);
            const QStringList kept = keptCopies(folder, QString::fromLatin1(store.file));
            ASSERT_EQ(kept.size(), 1) << "nothing kept aside at load";
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(readAll(folder.filePath(kept.first())), form.bytes);
            EXPECT_EQ(log.lines().filter(kept.first()).size(), 1) << log.lines().join('\n').toStdString();

            // The saver loads again, now with the bad file gone. The same list of names afterwards
            // shows that neither this load nor the two saves kept a second copy.
            StoreScript::Saver saver(store.store);
            saver.step(1);
            saver.step(2);
            EXPECT_EQ(keptCopies(folder, QString::fromLatin1(store.file)), kept);
            EXPECT_EQ(readAll(folder.filePath(kept.first())), form.bytes);
        }
    }
}

} // namespace
