/*
 * Holds the interface language and the merged text table that goes with it. A switch resolves the
 * language to ru or en, builds a fresh table from that folder, swaps it in under the mutex and
 * then signals. Lookups take a shared pointer to the current table under the same mutex, so a
 * reader keeps a consistent table while a switch replaces it.
 */
#include "Murlowe/base/LocalizationCenter.h"

#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

LocalizationCenter& LocalizationCenter::shared()
{
    if (LocalizationCenter* const registered = SharedInstance<LocalizationCenter>::find())
        return *registered;
    // Made once even when several threads arrive together, and never deleted, so references to it
    // stay valid until exit.
    static LocalizationCenter* const center = [] {
        auto* made = new LocalizationCenter();
        // Whoever asks first, the centre belongs to the main thread where setLanguage runs.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *center;
}

LocalizationCenter::LocalizationCenter(QString root, QStringList preferredLanguages)
    : m_root(std::move(root)), m_preferredLanguages(std::move(preferredLanguages))
{
    m_tableCode = resolveCode(AppLanguage::System, m_preferredLanguages);
    m_table = loadTable(m_tableCode);
}

QStringList LocalizationCenter::systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

QString LocalizationCenter::resolveCode(AppLanguage language, const QStringList& preferredLanguages)
{
    switch (language) {
    case AppLanguage::Ru:
        return QStringLiteral("ru");
    case AppLanguage::En:
        return QStringLiteral("en");
    case AppLanguage::System:
        break;
    }
    for (const QString& preferred : preferredLanguages) {
        // Leaves the bare language in lower case: en_US.UTF-8 becomes en at the underscore, and
        // C.UTF-8 becomes c at the dot.
        const QString code = preferred.section(QLatin1Char('-'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .toLower();
        if (code == QLatin1String("ru") || code == QLatin1String("en"))
            return code;
        // The C and POSIX locales mean untranslated programs, which on Linux speak English.
        if (code == QLatin1String("c") || code == QLatin1String("posix"))
            return QStringLiteral("en");
    }
    return QStringLiteral("ru");
}

std::shared_ptr<const LocalizationCenter::Table> LocalizationCenter::loadTable(const QString& code) const
{
    auto table = std::make_shared<Table>();
    const QDir folder(m_root + QLatin1Char('/') + code);
    // Sorted by name, so when two files hold the same key the later name wins on insert.
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        SystemLog::warningOnce(QStringLiteral("Murlowe: no texts for the language \"%1\" in %2; showing keys")
                                   .arg(code, m_root));
        // An empty table, not a null pointer, since text() dereferences it unchecked.
        return table;
    }
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        QJsonParseError error{};
        const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                           ? QJsonDocument::fromJson(file.readAll(), &error)
                                           : QJsonDocument();
        // A file that could not be opened leaves an empty document and ends up here too; the other
        // files still load.
        if (!document.isObject()) {
            SystemLog::warningOnce(QStringLiteral("Murlowe: unreadable text table %1").arg(file.fileName()));
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                table->insert(it.key(), it.value().toString());
        }
    }
    return table;
}

QString LocalizationCenter::tableCode() const
{
    std::lock_guard lock(m_tableMutex);
    return m_tableCode;
}

void LocalizationCenter::setLanguage(AppLanguage language)
{
    if (language == m_language.load())
        return;
    const QString code = resolveCode(language, m_preferredLanguages);
    // Files are read before the mutex is taken, so lookups on other threads do not wait for them.
    auto table = loadTable(code);
    {
        std::lock_guard lock(m_tableMutex);
        m_language.store(language);
        m_table = std::move(table);
        m_tableCode = code;
    }
    // Emitted after the lock is released: a directly connected slot that calls text() would
    // otherwise block on the same mutex.
    emit languageChanged();
}

QString LocalizationCenter::text(const QString& key) const
{
    std::shared_ptr<const Table> table;
    {
        std::lock_guard lock(m_tableMutex);
        table = m_table;
    }
    // Looked up without the lock; the local pointer keeps this table alive even if a switch drops
    // it meanwhile.
    const auto it = table->constFind(key);
    return it == table->constEnd() ? key : it.value();
}
