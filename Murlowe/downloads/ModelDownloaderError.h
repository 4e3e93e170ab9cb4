#pragma once

#include <QString>

// A failed model install. The downloader's own failures carry the domain "ModelDownloader" and
// a code; transfer and file-system failures carry their own domain and the system's message.
class ModelDownloaderError {
public:
    static constexpr const char* ownDomain = "ModelDownloader";

    enum Code {
        multilingualIncomplete = 1,
        russianIncomplete = 2,
        whisperCppIncomplete = 3,
        unpackFailed = 4,
        russianUnpackFailed = 5,
        httpStatusFailed = 6,
        bodyTruncated = 7,
        transferStalled = 8,
        checksumMismatch = 9,
        wrongSize = 10,
        tooManyRedirects = 11,
        archiveTooLarge = 12,
        notEnoughSpace = 13,
        checksumUnpublished = 14,
    };

    ModelDownloaderError(QString domain, int code, QString message)
        : m_domain(std::move(domain)), m_code(code), m_message(std::move(message))
    {
    }

    static ModelDownloaderError own(Code code, const QString& detail = {});
    static ModelDownloaderError httpStatus(int status);
    static ModelDownloaderError truncated(qint64 received, qint64 expected);
    static ModelDownloaderError stalled();
    static ModelDownloaderError sizeMismatch(qint64 received, qint64 expected);
    // A transfer failure; `message` is Qt's description of it.
    static ModelDownloaderError network(int code, const QString& message);
    // The install ended before its transfer did.
    static ModelDownloaderError cancelled();

    // A step on the disk that failed, in the domain "FileSystem" with the step as its code.
    enum class FileStep {
        createFolder = 1,  // `place` is the folder
        writeDownload = 2, // `place` is the system's reason
        moveIntoPlace = 3, // `place` is where the model goes
        copyIntoPlace = 4,
        replaceFolder = 5,
    };
    static ModelDownloaderError fileSystem(FileStep step, const QString& place);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    QString localizedDescription() const { return m_message; }

    bool operator==(const ModelDownloaderError&) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QString m_message;
};
