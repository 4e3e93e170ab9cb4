#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/dictation/DictationStore.h"
#include "tests/base/PrivateHome.h"
#include "tests/durability/StoreScript.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void plant(const QString& path, const QByteArray& bytes = "[]")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A write killed between linking its temporary copy and renaming it leaves "<name>.XXXXXX" for good;
// loading the store removes such copies and only those.
TEST(StaleCopies, EveryStoreRemovesItsLeftoverCopiesWhenItLoads)
{
    for (const StoreScript::Named& store : StoreScript::stores()) {
        PrivateHome home;
        ASSERT_TRUE(ConfigStore::ensureDirectory());
        const QDir folder(ConfigStore::directory());
        const QStringList files{"config.json", "user.json", "history.json", "glossary.json",
                                "glossary_outbox.json"};
        for (const QString& name : files) {
            plant(folder.filePath(name + ".a1B2c3"), "[\"an old copy\"]");
            plant(folder.filePath(name + ".bak"));
            plant(folder.filePath(name + ".corrupt-20260101-000000"));
        }
        StoreScript::loaded(store.store);
        const QStringList left = filesIn(folder.path());
        QStringList removed;
        for (const QString& name : files) {
            if (!left.contains(name + ".a1B2c3"))
                removed.append(name);
            EXPECT_TRUE(left.contains(name + ".bak")) << store.name;
            EXPECT_TRUE(left.contains(name + ".corrupt-20260101-000000")) << store.name;
        }
        const QStringList own = store.store == StoreScript::Store::glossary
                                    ? QStringList{"glossary.json", "glossary_outbox.json"}
                                    : QStringList{files.at(static_cast<int>(store.store))};
        EXPECT_EQ(removed, own) << store.name;
    }
}

TEST(StaleCopies, ClearingHistoryOrTheUserLeavesNoCopyOfWhatWasCleared)
{
    PrivateHome home;
    ASSERT_TRUE(ConfigStore::ensureDirectory());
    const QDir folder(ConfigStore::directory());
    DictationStore history(folder.filePath("history.json"));
    history.record(QStringLiteral("a dictation"), 1.0);
    plant(folder.filePath("history.json.Zz9Yy8"), "[{\"text\":\"a dictation\"}]");
    plant(folder.filePath("user.json.Qq1Ww2"), "{}");
    history.clearAll();
    UserStore::clear();
    EXPECT_EQ(filesIn(folder.path()), QStringList{"history.json"});
}

} // namespace
