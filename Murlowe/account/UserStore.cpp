/*
 * Keeps one user in user.json, inside an object that also names the application that wrote it.
 * save builds that object and writes it through AtomicFile; load parses it, decodes the user and
 * compares the identifiers, in that order, and returns a user only when all of this succeeds. A
 * file that cannot be opened gives none without a log entry, which covers the ordinary case of
 * nobody having signed in.
 */
#include "Murlowe/account/UserStore.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

namespace UserStore {

namespace {

const QString kErasing = QStringLiteral(". Стираю профиль, онбординг с нуля.");

} // namespace

QString filePath()
{
    return QDir(ConfigStore::directory()).filePath(QStringLiteral("user.json"));
}

std::optional<QString> applicationIdentifier()
{
    const QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void save(const User& user)
{
    QString error;
    if (!ConfigStore::ensureDirectory()) {
        error = QStringLiteral("cannot create %1").arg(ConfigStore::directory());
    } else {
        QJsonObject stored{{"user", user.toJson(DateCoding::Iso8601)}};
        // Without an identifier the key is left out, and load does not accept such a file.
        if (const auto identifier = applicationIdentifier())
            stored.insert("bundleId", *identifier);
        // Success returns here; both failure paths leave their reason in error and meet at the log
        // line below.
        if (AtomicFile::write(filePath(), JsonWriter::write(stored), &error))
            return;
    }
    SystemLog::error(QStringLiteral("Murlowe: не удалось сохранить пользователя — ") + error);
}

std::optional<User> load()
{
    AtomicFile::removeStaleCopies(filePath());
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    std::optional<User> user;
    std::optional<QString> storedIdentifier;
    QString problem;
    if (parseError.error != QJsonParseError::NoError) {
        problem = parseError.errorString();
    } else if (!document.isObject()) {
        problem = QStringLiteral("not a JSON object");
    } else {
        const QJsonObject stored = document.object();
        const QJsonValue identifier = stored.value(QStringLiteral("bundleId"));
        // An absent or null bundleId is not a decoding problem: it leaves storedIdentifier empty,
        // and the comparison after decoding turns the file down.
        if (identifier.isString())
            storedIdentifier = identifier.toString();
        else if (!identifier.isUndefined() && !identifier.isNull())
            problem = QStringLiteral("bundleId is not a string");
        user = User::fromJson(stored.value(QStringLiteral("user")), DateCoding::Iso8601);
        if (!user)
            problem = QStringLiteral("user is missing or malformed");
    }
    if (!problem.isEmpty() || !user) {
        SystemLog::warning(QStringLiteral("Murlowe: user.json decode failed — ") + problem + kErasing);
        // Kept aside rather than erased, so a profile we failed to read is never silently lost.
        AtomicFile::moveAside(filePath());
        return std::nullopt;
    }
    const auto current = applicationIdentifier();
    // current is tested on its own because two empty optionals compare equal: without the test, an
    // application with no identifier would accept a file with none.
    if (current && storedIdentifier == current)
        return user;
    SystemLog::warning(QStringLiteral("Murlowe: user.json bundleId mismatch — stored=") +
                       storedIdentifier.value_or(QStringLiteral("nil")) + QStringLiteral(", current=") +
                       current.value_or(QStringLiteral("nil")) + kErasing);
    clear();
    return std::nullopt;
}

void clear()
{
    QFile::remove(filePath());
    AtomicFile::removeStaleCopies(filePath());
}

} // namespace UserStore
