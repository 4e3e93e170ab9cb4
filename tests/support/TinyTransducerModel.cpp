/*
 * Supplies small transducer model folders to tests, either complete or damaged in one chosen way.
 * folder() is the way in: it makes the cache root and calls build() only when the variant's folder
 * does not exist yet. The complete model comes from a Python script, and the damaged ones are
 * copies of it that damage() alters, so build() calls back into folder() for the complete model.
 * Errors travel as strings, where an empty one means success. installAsRussianModel() copies a
 * cached variant out under other file names.
 */
#include "tests/support/TinyTransducerModel.h"

#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace TinyTransducerModel {
namespace {

// Debian's interpreter: the python3 first on PATH may lack python3-onnx.
const QString kPython = QStringLiteral("/usr/bin/python3");
// Also bounds the short import check in missingGenerator(), since both go through runPython().
constexpr int kGeneratorTimeoutMs = 120000;

QString scriptPath()
{
    // MURLOWE_SOURCE_DIR must be a string literal, because it is joined to the rest at compile
    // time.
    return QStringLiteral(MURLOWE_SOURCE_DIR "/tests/support/make_tiny_transducer.py");
}

// The names become folder names in the cache, so each variant needs its own.
QString variantName(Variant variant)
{
    switch (variant) {
    case Variant::Complete:
        return QStringLiteral("complete");
    case Variant::MissingJoiner:
        return QStringLiteral("missing-joiner");
    case Variant::CorruptEncoder:
        return QStringLiteral("corrupt-encoder");
    case Variant::TruncatedDecoder:
        return QStringLiteral("truncated-decoder");
    case Variant::TokensWithoutBlank:
        return QStringLiteral("tokens-without-blank");
    }
    return QStringLiteral("unknown");
}

// The cache is shared by every build and worktree, so it is keyed by the generator's contents: a
// changed generator never meets a model made by an older one.
QString modelRoot()
{
    // Computed once per process, and a failure is kept too: if the script cannot be read on the
    // first call, the root stays empty and folder() reports it each time.
    static const QString root = [] {
        QFile script(scriptPath());
        if (!script.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray digest = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha256);
        return TestEnvironment::fixtureCache() + QStringLiteral("/tiny-transducer-") +
               QString::fromLatin1(digest.toHex().left(12));
    }();
    return root;
}

QString variantPath(Variant variant)
{
    return modelRoot() + QLatin1Char('/') + variantName(variant);
}

// Returns an empty string only for a normal exit with code 0. A python that cannot start, a
// timeout, a crash and a non-zero exit all give a message.
QString runPython(const QStringList& arguments)
{
    QProcess process;
    process.start(kPython, arguments);
    const bool finished = process.waitForFinished(kGeneratorTimeoutMs);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    // Taken before the kill below, which ends the process as a crash and would replace the
    // timeout's error text.
    const QString why =
        finished ? QString::fromUtf8(process.readAllStandardError()).trimmed() : process.errorString();
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return QStringLiteral("%1 %2 failed: %3").arg(kPython, arguments.join(QLatin1Char(' ')), why);
}

// Works on the staging copies only, so the shared complete model stays whole.
QString damage(const QDir& staging, Variant variant)
{
    const auto path = [&](const char* name) { return staging.filePath(QString::fromLatin1(name)); };
    switch (variant) {
    case Variant::Complete:
        return {};
    case Variant::MissingJoiner:
        return QFile::remove(path(kJoinerFile)) ? QString() : QStringLiteral("cannot remove the joiner");
    case Variant::CorruptEncoder: {
        QFile file(path(kEncoderFile));
        // Read before the file is opened with Truncate, after which it would be 0. The noise keeps
        // the file's length and changes only its content.
        const qint64 size = file.size();
        QByteArray noise(size, '\0');
        // A fixed seed gives the same noise on every run.
        QRandomGenerator generator(7);
        for (char& byte : noise)
            byte = static_cast<char>(generator.bounded(256));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(noise) != size)
            return QStringLiteral("cannot overwrite the encoder");
        return {};
    }
    case Variant::TruncatedDecoder: {
        QFile file(path(kDecoderFile));
        // Integer division: a file of 1001 bytes keeps its first 500.
        return file.resize(file.size() / 2) ? QString() : QStringLiteral("cannot truncate the decoder");
    }
    case Variant::TokensWithoutBlank: {
        QFile file(path(kTokensFile));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the tokens");
        QByteArrayList lines = file.readAll().split('\n');
        file.close();
        // The other lines keep their text and order. "<blk> 0\na 1\n" splits into "<blk> 0", "a 1"
        // and an empty last part, and joins back to "a 1\n" with its final newline.
        lines.removeIf([](const QByteArray& line) { return line.startsWith("<blk> "); });
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines.join('\n')) < 0)
            return QStringLiteral("cannot rewrite the tokens");
        return {};
    }
    }
    return QStringLiteral("unknown variant");
}

// Builds the variant in a staging folder beside its final place and renames it there, so a test
// process never sees a half-written model, and two processes racing both end up with a whole one.
QString build(Variant variant, const QString& target)
{
    // Needs modelRoot() to exist, which folder() sees to before it calls build().
    QTemporaryDir staging(modelRoot() + QStringLiteral("/staging-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("cannot create a folder under %1: %2").arg(modelRoot(), staging.errorString());
    if (variant == Variant::Complete) {
        if (QString why = runPython({scriptPath(), staging.path()}); !why.isEmpty())
            return why;
    } else {
        QString why;
        // This call asks for the complete variant, which takes the other branch, so the recursion
        // ends after one step.
        const QDir complete(folder(Variant::Complete, &why));
        if (!why.isEmpty())
            return why;
        for (const char* name : {kEncoderFile, kDecoderFile, kJoinerFile, kTokensFile}) {
            const QString file = QString::fromLatin1(name);
            if (!QFile::copy(complete.filePath(file), QDir(staging.path()).filePath(file)))
                return QStringLiteral("cannot copy %1 out of %2").arg(file, complete.path());
        }
        if (why = damage(QDir(staging.path()), variant); !why.isEmpty())
            return why;
    }
    // After the rename the folder is no longer the temporary one to clean up. If the rename fails
    // but the target exists, another process was first: its model is used and this staging folder
    // is removed.
    if (QDir().rename(staging.path(), target))
        staging.setAutoRemove(false);
    else if (!QDir(target).exists())
        return QStringLiteral("cannot move the model to %1").arg(target);
    return {};
}

} // namespace

QString missingGenerator()
{
    static const QString reason = [] {
        // A model already in the cache needs no Python, so the import check is skipped.
        if (QDir(variantPath(Variant::Complete)).exists())
            return QString();
        if (!runPython({QStringLiteral("-c"), QStringLiteral("import onnx, numpy")}).isEmpty())
            return QStringLiteral(
                       "generating the tiny transducer needs %1 with python3-onnx and python3-numpy")
                .arg(kPython);
        return QString();
    }();
    return reason;
}

QString folder(Variant variant, QString* error)
{
    QString why;
    QString target;
    if (modelRoot().isEmpty()) {
        why = QStringLiteral("cannot read %1").arg(scriptPath());
    } else if (!QDir().mkpath(modelRoot())) {
        why = QStringLiteral("cannot create %1").arg(modelRoot());
    } else {
        target = variantPath(variant);
        // The folder's existence is proof enough of a finished model, because build() gives it
        // this name only as its last step.
        if (!QDir(target).exists())
            why = build(variant, target);
        if (!why.isEmpty())
            target.clear();
    }
    // Written on success as well, so an older message in the caller's string is cleared.
    if (error)
        *error = why;
    return target;
}

QString installAsRussianModel(const QString& target, Variant variant)
{
    QString why;
    const QString source = folder(variant, &why);
    if (source.isEmpty())
        return why;
    QDir().mkpath(target);
    const std::pair<const char*, const char*> files[] = {{kEncoderFile, "encoder.int8.onnx"},
                                                         {kDecoderFile, "decoder.onnx"},
                                                         {kJoinerFile, "joiner.onnx"},
                                                         {kTokensFile, "tokens.txt"}};
    for (const auto& [name, installed] : files) {
        const QString from = QDir(source).filePath(QLatin1String(name));
        const QString to = QDir(target).filePath(QLatin1String(installed));
        // QFile::copy() does not overwrite, so a file left by an earlier install has to go first.
        QFile::remove(to);
        // A file the variant lacks is installed empty: with MissingJoiner, joiner.onnx exists with
        // 0 bytes.
        const bool copied =
            QFile::exists(from) ? QFile::copy(from, to) : QFile(to).open(QIODevice::WriteOnly);
        if (!copied)
            return QStringLiteral("could not write %1").arg(to);
    }
    return {};
}

} // namespace TinyTransducerModel
