/*
 * Builds the downloader's errors, each made of a domain, a numeric code and a readable message.
 * own() chooses the wording for the downloader's own codes, and the factories that report numbers
 * format their text first and pass it through own() as the detail. network() and fileSystem() go
 * around it with domains of their own, so a code has meaning only together with its domain.
 */
#include "Murlowe/engines/ModelDownloaderError.h"

#include "Murlowe/base/Localization.h"

ModelDownloaderError ModelDownloaderError::own(Code code, const QString& detail)
{
    QString message;
    switch (code) {
    case multilingualIncomplete:
        message = QStringLiteral("Модель распакована не полностью.");
        break;
    case russianIncomplete:
        message = QStringLiteral("Русская модель распакована не полностью.");
        break;
    case whisperCppIncomplete:
        message = QStringLiteral("Мультиязычная модель (Intel) скачана не полностью.");
        break;
    case unpackFailed:
        message = QStringLiteral("Распаковка не удалась (%1).").arg(detail);
        break;
    case russianUnpackFailed:
        message = QStringLiteral("Распаковка русской модели не удалась (%1).").arg(detail);
        break;
    case checksumMismatch:
        message = QStringLiteral("Скачанная модель повреждена: контрольная сумма не совпадает.");
        break;
    case tooManyRedirects:
        message = QStringLiteral("Сервер моделей перенаправляет загрузку по кругу.");
        break;
    case archiveTooLarge:
        // From here some texts are looked up by key through L(), while the cases above hold fixed
        // wording.
        message = L(QStringLiteral("engine.model.archiveTooLarge"), detail);
        break;
    case notEnoughSpace:
        message = L(QStringLiteral("engine.model.notEnoughSpace"), detail);
        break;
    case checksumUnpublished:
        message = L(QStringLiteral("engine.model.checksumUnpublished"));
        break;
    // The factories below supply the finished sentence for these codes, so it passes through
    // unchanged.
    case httpStatusFailed:
    case bodyTruncated:
    case transferStalled:
    case wrongSize:
        message = detail;
        break;
    }
    return ModelDownloaderError(QString::fromLatin1(ownDomain), code, message);
}

ModelDownloaderError ModelDownloaderError::httpStatus(int status)
{
    return own(httpStatusFailed, QStringLiteral("Сервер моделей ответил ошибкой (HTTP %1).").arg(status));
}

ModelDownloaderError ModelDownloaderError::truncated(qint64 received, qint64 expected)
{
    // The arguments fill the places in order: 400 received of 1000 expected reads "получено 400 из
    // 1000 байт".
    return own(
        bodyTruncated,
        QStringLiteral("Модель скачана не полностью (получено %1 из %2 байт).").arg(received).arg(expected));
}

ModelDownloaderError ModelDownloaderError::sizeMismatch(qint64 received, qint64 expected)
{
    return own(wrongSize, QStringLiteral("Размер скачанной модели не тот: получено %1 байт вместо %2.")
                              .arg(received)
                              .arg(expected));
}

ModelDownloaderError ModelDownloaderError::stalled()
{
    return own(transferStalled, QStringLiteral("Загрузка модели остановилась: сервер не отвечает."));
}

// The code is taken as given; the downloader passes Qt's network error value.
ModelDownloaderError ModelDownloaderError::network(int code, const QString& message)
{
    return ModelDownloaderError(QStringLiteral("Network"), code, message);
}

ModelDownloaderError ModelDownloaderError::fileSystem(const QString& message)
{
    // Every file error has code 0, so only the message tells one from another.
    return ModelDownloaderError(QStringLiteral("FileSystem"), 0, message);
}
