/*
 * Makes the error values for a failed install, each a domain, a number and a sentence. own()
 * serves the downloader's own failures, and the helpers that put numbers into the text build the
 * sentence first and pass it through as the detail. Codes repeat across domains, so read the two
 * together: 1 is multilingualIncomplete in one and createFolder in "FileSystem". The sentence is
 * looked up when the error is made and does not follow a later change of language.
 */
#include "Murlowe/downloads/ModelDownloaderError.h"

#include "Murlowe/base/Localization.h"

#include <QNetworkReply>

// What `detail` does depends on the code: it fills a place in the text for the two unpack
// failures, archiveTooLarge and notEnoughSpace, is the whole message for the last four cases, and
// is ignored for the rest.
ModelDownloaderError ModelDownloaderError::own(Code code, const QString& detail)
{
    QString message;
    switch (code) {
    case multilingualIncomplete:
        message = L(QStringLiteral("engine.model.multilingualIncomplete"));
        break;
    case russianIncomplete:
        message = L(QStringLiteral("engine.model.russianIncomplete"));
        break;
    case whisperCppIncomplete:
        message = L(QStringLiteral("engine.model.whisperCppIncomplete"));
        break;
    case unpackFailed:
        message = L(QStringLiteral("engine.model.unpackFailed"), detail);
        break;
    case russianUnpackFailed:
        message = L(QStringLiteral("engine.model.russianUnpackFailed"), detail);
        break;
    case checksumMismatch:
        message = L(QStringLiteral("engine.model.checksumMismatch"));
        break;
    case tooManyRedirects:
        message = L(QStringLiteral("engine.model.tooManyRedirects"));
        break;
    case archiveTooLarge:
        message = L(QStringLiteral("engine.model.archiveTooLarge"), detail);
        break;
    case notEnoughSpace:
        message = L(QStringLiteral("engine.model.notEnoughSpace"), detail);
        break;
    case checksumUnpublished:
        message = L(QStringLiteral("engine.model.checksumUnpublished"));
        break;
    // Without a detail these give an empty message, so make them through httpStatus(),
    // truncated(), stalled() and sizeMismatch().
    case httpStatusFailed:
    case bodyTruncated:
    case transferStalled:
    case wrongSize:
        message = detail;
        break;
    }
    return ModelDownloaderError(QString::fromLatin1(ownDomain), code, message);
}

// The status goes into the text alone: 404 and 503 both have code 6.
ModelDownloaderError ModelDownloaderError::httpStatus(int status)
{
    return own(httpStatusFailed, L(QStringLiteral("engine.model.httpStatus"), status));
}

ModelDownloaderError ModelDownloaderError::truncated(qint64 received, qint64 expected)
{
    return own(bodyTruncated, L(QStringLiteral("engine.model.truncated"), received, expected));
}

ModelDownloaderError ModelDownloaderError::sizeMismatch(qint64 received, qint64 expected)
{
    return own(wrongSize, L(QStringLiteral("engine.model.wrongSize"), received, expected));
}

ModelDownloaderError ModelDownloaderError::stalled()
{
    return own(transferStalled, L(QStringLiteral("engine.model.stalled")));
}

ModelDownloaderError ModelDownloaderError::network(int code, const QString& message)
{
    // Qt words its network errors in English only: the sentence follows the interface language and
    // keeps Qt's words for the cause.
    return ModelDownloaderError(QStringLiteral("Network"), code,
                                L(QStringLiteral("engine.model.network"), message));
}

// Shares its domain and code with a network() error for an aborted request. The two can still
// differ under ==, which compares the text too.
ModelDownloaderError ModelDownloaderError::cancelled()
{
    return ModelDownloaderError(QStringLiteral("Network"), QNetworkReply::OperationCanceledError,
                                L(QStringLiteral("engine.model.cancelled")));
}

ModelDownloaderError ModelDownloaderError::fileSystem(FileStep step, const QString& place)
{
    QString key;
    // With no default here, a compiler can point out a step that has no text; its key would stay
    // empty.
    switch (step) {
    case FileStep::createFolder:
        key = QStringLiteral("engine.model.cannotCreateFolder");
        break;
    case FileStep::writeDownload:
        key = QStringLiteral("engine.model.cannotWrite");
        break;
    case FileStep::moveIntoPlace:
        key = QStringLiteral("engine.model.cannotMove");
        break;
    case FileStep::copyIntoPlace:
        key = QStringLiteral("engine.model.cannotCopy");
        break;
    case FileStep::replaceFolder:
        key = QStringLiteral("engine.model.cannotReplaceFolder");
        break;
    }
    return ModelDownloaderError(QStringLiteral("FileSystem"), static_cast<int>(step), L(key, place));
}
