#include "Murlowe/update/UpdateFeed.h"
#include "Murlowe/update/UpdateSignature.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

// Signs releases for the update feed: the whole entry, the archive's SHA-256 in it. The secret key lives in a
// file of its own that only whoever publishes releases holds; it is read from there and never printed.
//
//   murlowe-sign generate KEY_FILE
//       makes a new key pair, writes the secret key to KEY_FILE (mode 0600, never over an existing
//       file) and prints the public key (base64) that builds compile in
//   murlowe-sign public-key KEY_FILE
//       prints the public key of the secret key in KEY_FILE
//   murlowe-sign feed KEY_FILE ARCHIVE --version TEXT --build N --arch NAME --url ADDRESS
//                     [--notes FILE] [--public-key KEY]
//       prints a feed offering ARCHIVE as that release, its entry signed with KEY_FILE; with --public-key,
//       refuses a key that is not the one the build checks against
namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage: murlowe-sign generate KEY_FILE\n"
             "       murlowe-sign public-key KEY_FILE\n"
             "       murlowe-sign feed KEY_FILE ARCHIVE --version TEXT --build N --arch NAME --url ADDRESS\n"
             "                         [--notes FILE] [--public-key KEY]\n";
    return 2;
}

int fail(const QString& message)
{
    err() << "murlowe-sign: " << message << '\n';
    return 1;
}

// The libsodium secret key (seed and public key, 64 bytes) kept as one line of base64.
std::optional<QByteArray> readSecretKey(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    const QByteArray key =
        QByteArray::fromBase64(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != crypto_sign_SECRETKEYBYTES) {
        error = path + QStringLiteral(" holds no signing key");
        return std::nullopt;
    }
    return key;
}

QByteArray publicKeyOf(const QByteArray& secretKey)
{
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return publicKey;
}

int generate(const QString& path)
{
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    QByteArray line = secretKey.toBase64() + '\n';
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    // Private from its first byte, and never over an existing key.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    const int writeError = errno;
    sodium_memzero(line.data(), size_t(line.size()));
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        if (fd >= 0)
            QFile::remove(path);
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(writeError)));
    }
    out() << publicKey.toBase64() << '\n';
    return 0;
}

int printPublicKey(const QString& path)
{
    QString error;
    std::optional<QByteArray> secretKey = readSecretKey(path, error);
    if (!secretKey)
        return fail(error);
    out() << publicKeyOf(*secretKey).toBase64() << '\n';
    sodium_memzero(secretKey->data(), size_t(secretKey->size()));
    return 0;
}

int feed(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption versionOption(QStringLiteral("version"), {}, QStringLiteral("text"));
    const QCommandLineOption buildOption(QStringLiteral("build"), {}, QStringLiteral("number"));
    const QCommandLineOption archOption(QStringLiteral("arch"), {}, QStringLiteral("name"));
    const QCommandLineOption urlOption(QStringLiteral("url"), {}, QStringLiteral("address"));
    const QCommandLineOption notesOption(QStringLiteral("notes"), {}, QStringLiteral("file"));
    const QCommandLineOption publicKeyOption(QStringLiteral("public-key"), {}, QStringLiteral("key"));
    parser.addOptions({versionOption, buildOption, archOption, urlOption, notesOption, publicKeyOption});
    if (!parser.parse(QStringList{QStringLiteral("murlowe-sign")} + arguments) ||
        parser.positionalArguments().size() != 2)
        return usage();
    const QString keyPath = parser.positionalArguments()[0];
    const QString archive = parser.positionalArguments()[1];
    const QString version = parser.value(versionOption).trimmed();
    bool buildOk = false;
    const qint64 build = parser.value(buildOption).toLongLong(&buildOk);
    const QString architecture = parser.value(archOption);
    const QString url = parser.value(urlOption);
    if (!buildOk || build <= 0 || QString::number(build) != parser.value(buildOption))
        return fail(QStringLiteral("the build must be a positive whole number, not ") +
                    parser.value(buildOption));
    if (version.isEmpty() || architecture.isEmpty() || url.isEmpty())
        return fail(QStringLiteral("--version, --arch and --url are needed"));
    QString notes;
    if (parser.isSet(notesOption)) {
        QFile file(parser.value(notesOption));
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.fileName() + QStringLiteral(": ") + file.errorString());
        notes = QString::fromUtf8(file.readAll()).trimmed();
    }

    const std::optional<QByteArray> digest = UpdateSignature::fileDigest(archive);
    if (!digest)
        return fail(archive + QStringLiteral(": cannot be read"));
    const FeedEntry entry{version, build, architecture, url, QFileInfo(archive).size(), *digest, notes};

    QString error;
    std::optional<QByteArray> secretKey = readSecretKey(keyPath, error);
    if (!secretKey)
        return fail(error);
    const QByteArray signature = UpdateSignature::signEntry(entry, *secretKey);
    const QByteArray publicKey = publicKeyOf(*secretKey);
    sodium_memzero(secretKey->data(), size_t(secretKey->size()));
    // A build whose compiled-in key is another one would refuse every entry signed here.
    if (parser.isSet(publicKeyOption) &&
        UpdateSignature::decodePublicKey(parser.value(publicKeyOption)) != publicKey)
        return fail(QStringLiteral("the key in %1 is not the one of --public-key").arg(keyPath));
    const QByteArray feed =
        QJsonDocument(
            QJsonObject{{QStringLiteral("releases"), QJsonArray{UpdateFeed::releaseJson(entry, signature)}}})
            .toJson();
    // The updater's own reading, so a feed it would refuse, or an archive that changed while it was
    // read, is never published.
    const auto read = UpdateFeed::newestUpdate(feed, QUrl(QStringLiteral("https://feed.invalid/feed.json")),
                                               architecture, build - 1, publicKey);
    const auto* offered = std::get_if<std::optional<UpdateItem>>(&read);
    if (!offered || !*offered)
        return fail(QStringLiteral("the updater would not offer this entry (is --url https?)"));
    if (UpdateSignature::fileDigest(archive) != digest || QFileInfo(archive).size() != entry.length)
        return fail(QStringLiteral("the archive changed while it was read"));
    out() << feed;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium could not start"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("generate") && arguments.size() == 2)
        return generate(arguments[1]);
    if (command == QLatin1String("public-key") && arguments.size() == 2)
        return printPublicKey(arguments[1]);
    if (command == QLatin1String("feed"))
        return feed(arguments.mid(1));
    return usage();
}
