#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

// The chosen interface language and the table of texts it selects. Every subsystem keeps its texts
// in resources/l10n/<ru|en>/<subsystem>.json (one flat object, key to text); all files of a
// language make one table. Views look their texts up again on languageChanged() (FollowLanguage.h).
class LocalizationCenter : public QObject {
    Q_OBJECT
public:
    using Table = QHash<QString, QString>;

    // The centre the application registered (see SharedInstance), which L() reads; where none is,
    // as in tests and tools, one made on first use with the system's choice.
    static LocalizationCenter& shared();

    // `root` holds one folder per language code; the shared centre reads the built-in resources.
    explicit LocalizationCenter(QString root = QStringLiteral(":/l10n"),
                                QStringList preferredLanguages = systemPreferredLanguages());

    AppLanguage currentLanguage() const { return m_language.load(); }
    // The code of the table in use: "ru" or "en".
    QString tableCode() const;
    // Does nothing when `language` is already current (a "system" choice is not resolved again);
    // otherwise switches language and table together, then emits languageChanged().
    void setLanguage(AppLanguage language);

    // The text of `key` in the current table, or the key itself. Any thread.
    QString text(const QString& key) const;

    // "ru" or "en" for a language; "system" takes the first preferred language that is Russian or
    // English (the C and POSIX locales count as English), and Russian when none is.
    static QString resolveCode(AppLanguage language, const QStringList& preferredLanguages);
    static QStringList systemPreferredLanguages();

signals:
    void languageChanged();

private:
    std::shared_ptr<const Table> loadTable(const QString& code) const;

    QString m_root;
    QStringList m_preferredLanguages;
    std::atomic<AppLanguage> m_language{AppLanguage::System};
    mutable std::mutex m_tableMutex; // the table is replaced whole, never changed in place
    std::shared_ptr<const Table> m_table;
    QString m_tableCode;
};
