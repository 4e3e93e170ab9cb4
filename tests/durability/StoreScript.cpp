/*
 * Turns a step number into one fixed change to a chosen store, and works out separately what the
 * store should then hold. Saver::step() makes the change through the app's own store classes,
 * expected() replays the same rules in memory, and loaded() opens the files afresh and writes them
 * in the same text form, so two strings can be compared. The three share the name and path helpers
 * below and must change together. Glossary and history steps build on the steps before them, so
 * they have to be applied in order; config, user and desktop steps stand alone.
 */
#include "tests/durability/StoreScript.h"

#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "tests/glossary/FakeNetworkPathSource.h"
#include "tests/glossary/ScriptedGlossaryClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <map>
#include <set>

namespace StoreScript {
namespace {

QString folderFile(const QString& name)
{
    return QDir(ConfigStore::directory()).filePath(name);
}

QString historyPath()
{
    return folderFile(QStringLiteral("history.json"));
}
QString glossaryPath()
{
    return folderFile(QStringLiteral("glossary.json"));
}
QString outboxPath()
{
    return folderFile(QStringLiteral("glossary_outbox.json"));
}

QString termName(int k)
{
    return QStringLiteral("term-%1").arg(k);
}
QString variantName(int k)
{
    return QStringLiteral("variant-%1").arg(k);
}

// The glossary's steps come in fours: add a term, add its variant, remove that variant, delete the
// term of the previous four (a term never sent, so the deletion folds its queued changes away).
struct GlossaryStep {
    int k = 0;
    int phase = 0;
};
// Steps count from 1, hence the subtraction: step 1 gives k 0, phase 0, and step 8 gives k 1,
// phase 3, which deletes term-0.
GlossaryStep glossaryStep(int n)
{
    return {(n - 1) / 4, (n - 1) % 4};
}

using TermModel = std::map<QString, std::set<QString>>;

// Both containers are sorted, so equal contents give equal text whatever order the entries were
// loaded in. Two terms, one without variants, read as "term-0[];term-1[variant-1]".
QString describe(const TermModel& terms)
{
    QStringList parts;
    for (const auto& [term, variants] : terms)
        parts.append(term + QStringLiteral("[") + QStringList(variants.begin(), variants.end()).join(',') +
                     QStringLiteral("]"));
    return parts.join(';');
}

// Entries that share a term are merged into one set of variants, so a duplicated entry does not
// show up in the text.
TermModel modelOf(const QList<GlossaryEntry>& entries)
{
    TermModel terms;
    for (const GlossaryEntry& entry : entries)
        terms[entry.term].insert(entry.variants.begin(), entry.variants.end());
    return terms;
}

User userNumber(int n)
{
    User user;
    user.displayName = QStringLiteral("user %1").arg(n);
    user.email = QStringLiteral("user%1@example.test").arg(n);
    // A fixed date keeps the record a function of n alone; the clock would make two runs of one
    // step differ.
    user.memberSince = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return user;
}

// The manager works on the caller's store by reference, so the store has to outlive it.
std::unique_ptr<GlossaryManager> openGlossary(GlossaryStore& store)
{
    // Offline and never given an event loop turn: the queue stays as the steps leave it.
    return std::make_unique<GlossaryManager>(store, std::make_unique<GlossaryOutbox>(outboxPath()),
                                             std::make_shared<ScriptedGlossaryClient>(),
                                             [] { return std::make_unique<FakeNetworkPathSource>(); });
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
QString autostartPath()
{
    return configHome() + QStringLiteral("/autostart/murlowe.desktop");
}

// The desktop files as step n writes them: every one of them differs from step to step (the MIME-apps
// list gains the scheme of the step), so each step replaces them all.
DesktopIntegration desktopOfStep(int n)
{
    // The source icon lies one level above the data folder. The first call creates it and later
    // calls find it there, so its bytes stay the same from step to step.
    const QString icon = dataHome() + QStringLiteral("/../icon.png");
    if (!QFile::exists(icon)) {
        QDir().mkpath(QFileInfo(icon).absolutePath());
        QFile file(icon);
        if (file.open(QIODevice::WriteOnly))
            file.write("\x89PNG stand-in icon");
    }
    return DesktopIntegration({QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--step=%1").arg(n)},
                               {QStringLiteral("murlowe"), QStringLiteral("murlowe-step-%1").arg(n)},
                               icon,
                               dataHome(),
                               {},
                               configHome()});
}

// The path is the same for each step and just the argument changes, so the step number can be read
// back from the entry itself.
XdgAutostart autostartOfStep(int n)
{
    return XdgAutostart(autostartPath(), QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--step=%1").arg(n)});
}

} // namespace

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The names are what the saver program accepts as its STORE argument.
const QList<Named>& stores()
{
    static const QList<Named> all{{"config", Store::config},
                                  {"user", Store::user},
                                  {"history", Store::history},
                                  {"glossary", Store::glossary},
                                  {"desktop", Store::desktop}};
    return all;
}

// Config and user are reached through static functions and the desktop objects are built anew in
// each step, so those stores leave all three pointers null. The manager is declared after the
// store it refers to because members are destroyed in reverse order; swapping them would leave it
// with a dead reference.
struct Saver::Live {
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<GlossaryStore> glossary;
    std::unique_ptr<GlossaryManager> manager;
};

// Loading comes before the first step, so a saver started on existing files continues from what
// they hold. A glossary saver started at step 6 needs the term-1 that step 5 left on disk.
Saver::Saver(Store store) : m_store(store), m_live(std::make_unique<Live>())
{
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe-store-test"));
    switch (store) {
    case Store::config:
        ConfigStore::load();
        break;
    case Store::user:
        UserStore::load();
        break;
    case Store::history:
        m_live->history = std::make_unique<DictationStore>(historyPath());
        break;
    case Store::glossary:
        m_live->glossary = std::make_unique<GlossaryStore>(glossaryPath());
        m_live->manager = openGlossary(*m_live->glossary);
        break;
    case Store::desktop:
        break;
    }
}

// Defined here because deleting Live through its unique_ptr needs the complete type, which the
// header does not have.
Saver::~Saver() = default;

// A change made here has to be repeated in expected(), which does not call this method.
void Saver::step(int n)
{
    switch (m_store) {
    case Store::config: {
        ConfigData config;
        config.inputDeviceUID = QStringLiteral("device-%1").arg(n);
        ConfigStore::save(config);
        return;
    }
    case Store::user:
        UserStore::save(userNumber(n));
        return;
    case Store::history:
        // Clearing on each eighth step keeps the history short and puts the clearing save into the
        // loop as well: steps 9 to 15 leave seven entries and step 16 empties them.
        if (n % 8 == 0)
            m_live->history->clearAll();
        else
            m_live->history->record(QStringLiteral("dictation %1").arg(n), 1.0);
        return;
    case Store::glossary: {
        const auto [k, phase] = glossaryStep(n);
        GlossaryManager& manager = *m_live->manager;
        switch (phase) {
        case 0:
            manager.addTerm(termName(k));
            return;
        case 1:
            manager.addVariant(termName(k), variantName(k));
            return;
        case 2:
            // A step knows its term just by name, so the id is looked up in the live store; a name
            // that is not found passes an empty id.
            manager.removeVariant(m_live->glossary->idOfTerm(termName(k)).value_or(QString()),
                                  variantName(k));
            return;
        default:
            // The first group has no group before it, so step 4 deletes nothing. From step 8 on,
            // the term of the previous group goes.
            if (k > 0)
                manager.deleteTerm(m_live->glossary->idOfTerm(termName(k - 1)).value_or(QString()));
            return;
        }
    }
    case Store::desktop:
        autostartOfStep(n).registerItem(nullptr);
        desktopOfStep(n).update();
        return;
    }
}

// Works from n alone and opens no store. For most stores n = 0 stands for the state before the
// first step and needs its own answer.
QString expected(Store store, int n)
{
    switch (store) {
    case Store::config:
        return n == 0 ? ConfigData::defaults().inputDeviceUID : QStringLiteral("device-%1").arg(n);
    case Store::user:
        return n == 0 ? QStringLiteral("none") : userNumber(n).displayName;
    case Store::history: {
        QStringList texts;
        // Counts back from n to the last clearing step, newest first, the order in which loaded()
        // must find the entries. For n = 10 this gives "dictation 10|dictation 9"; for n = 8 the
        // loop ends at once and the text is empty.
        for (int i = n; i > 0 && i % 8 != 0; --i)
            texts.append(QStringLiteral("dictation %1").arg(i));
        return texts.join('|');
    }
    case Store::glossary: {
        TermModel terms;
        for (int i = 1; i <= n; ++i) {
            const auto [k, phase] = glossaryStep(i);
            // Indexing alone creates the term with an empty set of variants. Replaying eight steps
            // adds term-0, adds and removes its variant, does the same for term-1 and then erases
            // term-0, which leaves "term-1[]".
            if (phase == 0)
                terms[termName(k)];
            else if (phase == 1)
                terms[termName(k)].insert(variantName(k));
            else if (phase == 2)
                terms[termName(k)].erase(variantName(k));
            else if (k > 0)
                terms.erase(termName(k - 1));
        }
        return describe(terms);
    }
    case Store::desktop:
        return n == 0 ? QStringLiteral("none") : QStringLiteral("step %1").arg(n);
    }
    return {};
}

// Builds new store objects on each call, so the answer comes from the files and not from a live
// Saver. It is not a pure read: loading can move an unreadable file aside, and the desktop case
// runs an update.
QString loaded(Store store)
{
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe-store-test"));
    switch (store) {
    case Store::config:
        return ConfigStore::load().inputDeviceUID;
    case Store::user: {
        const std::optional<User> user = UserStore::load();
        return user ? user->displayName : QStringLiteral("none");
    }
    case Store::history: {
        QStringList texts;
        const DictationStore history(historyPath());
        for (const HistoryEntry& entry : history.entries())
            texts.append(entry.text);
        return texts.join('|');
    }
    case Store::glossary: {
        GlossaryStore glossary(glossaryPath());
        // The entries are taken through the manager, so the queue file is opened too, as in the
        // Saver. Declared after the store, the manager is destroyed before it.
        const auto manager = openGlossary(glossary);
        return describe(modelOf(manager->entries()));
    }
    case Store::desktop: {
        // What a start does with these files: it reads the autostart entry and brings the menu
        // entry up to date.
        QFile entry(autostartPath());
        // This object is just asked for its status and is not registered, so the 0 does not
        // replace the step number the saver wrote.
        const bool enabled = autostartOfStep(0).status() == Autostart::Status::Enabled;
        desktopOfStep(0).update();
        if (!enabled || !entry.open(QIODevice::ReadOnly))
            return QStringLiteral("none");
        const QString text = QString::fromUtf8(entry.readAll());
        const qsizetype at = text.indexOf(QStringLiteral("--step="));
        // The marker is seven characters long and the number runs to the end of its line:
        // "--step=12" followed by a newline gives "step 12".
        return at < 0 ? QStringLiteral("none")
                      : QStringLiteral("step ") + text.mid(at + 7).section(QLatin1Char('\n'), 0, 0);
    }
    }
    return {};
}

QStringList glossaryQueueProblems()
{
    const QList<GlossaryEntry> entries = GlossaryStore(glossaryPath()).all();
    const GlossaryOutbox outbox(outboxPath());
    QStringList problems;
    const QSet<QString> pending = outbox.pendingLocalIds();
    for (const GlossaryEntry& entry : entries) {
        if (GlossaryStore::isLocalId(entry.id) && !pending.contains(entry.id))
            problems.append(entry.term + QStringLiteral(" has no queued change"));
    }
    // Everything here is local, so an empty service that received the queue holds exactly this.
    std::map<QString, QString> termOfId;
    TermModel served;
    // Replays the queue in order. An upsert ties the local id to its term, and the later
    // operations find the term through that id, so the order matters: upsert term-1, upsert
    // variant-1, then the removal give "term-1[]".
    for (const GlossaryOp& op : outbox.ops()) {
        switch (op.kind) {
        case GlossaryOp::Kind::upsert:
            termOfId[op.localId] = op.term;
            // Creates the term even when the operation carries no variant.
            served[op.term];
            if (op.variant)
                served[op.term].insert(*op.variant);
            break;
        case GlossaryOp::Kind::removeVariant:
            // An id without an earlier upsert gets a default name here, and indexing adds an entry
            // under it, which then shows up as a difference in the comparison below.
            served[termOfId[op.localId]].erase(op.variant.value_or(QString()));
            break;
        case GlossaryOp::Kind::deleteTerm:
            served.erase(termOfId[op.localId]);
            break;
        }
    }
    if (describe(served) != describe(modelOf(entries)))
        problems.append(QStringLiteral("the queue gives ") + describe(served) +
                        QStringLiteral(", the store holds ") + describe(modelOf(entries)));
    return problems;
}

QStringList strayFiles()
{
    // Names must match exactly, so a leftover temporary copy or a file kept aside as corrupt
    // counts as stray.
    static const QStringList owned{QStringLiteral("config.json"), QStringLiteral("user.json"),
                                   QStringLiteral("history.json"), QStringLiteral("glossary.json"),
                                   QStringLiteral("glossary_outbox.json")};
    QStringList stray;
    for (const QString& name :
         QDir(ConfigStore::directory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!owned.contains(name))
            stray.append(name);
    }
    const struct {
        QString folder;
        QString file;
    } desktopFiles[] = {
        {QFileInfo(autostartPath()).absolutePath(), QStringLiteral("murlowe.desktop")},
        {dataHome() + QStringLiteral("/applications"), QStringLiteral("murlowe.desktop")},
        {dataHome() + QStringLiteral("/icons/hicolor/512x512/apps"), QStringLiteral("murlowe.png")},
        {configHome(), QStringLiteral("mimeapps.list")},
    };
    for (const auto& desktop : desktopFiles) {
        // These folders can hold files of other programs, so just names that begin with the file's
        // own name are looked at: "mimeapps.list.x" is reported, "other.desktop" is not.
        for (const QString& name :
             QDir(desktop.folder).entryList({desktop.file + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
            if (name != desktop.file)
                stray.append(desktop.folder + QLatin1Char('/') + name);
        }
    }
    return stray;
}

} // namespace StoreScript
