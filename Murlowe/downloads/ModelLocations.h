#pragma once

#include <QString>
#include <QStringList>

// Where the speech models live below one data directory, and whether each counts as installed.
// The install tests only look at the disk (cheap enough for every engine choice).
class ModelLocations {
public:
    explicit ModelLocations(QString dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

    // The application's data directory.
    static ModelLocations current();

    static inline const QString multilingualDirName = QStringLiteral("Multilingual");
    static inline const QString legacyMultilingualDirName = QStringLiteral("large-v3-v20240930");
    static inline const QString russianDirName = QStringLiteral("Russian");
    static inline const QString legacyRussianDirName = QStringLiteral("giga-am-v3-punct-2025-12-16");
    // The model file our multilingual engine loads from its folder.
    static inline const QString multilingualModelFileName = QStringLiteral("ggml-large-v3.bin");
    static inline const QString whisperCppFileName = QStringLiteral("ggml-large-v3-turbo-q5_0.bin");
    static const QStringList& russianFileNames();

    const QString& dataDirectory() const { return m_dataDirectory; }
    QString modelsRoot() const;
    QString multilingualFolder() const;
    QString multilingualModelFile() const;
    QString russianFolder() const;
    QString whisperCppFile() const;

    bool isMultilingualInstalled() const;
    bool isRussianInstalled() const;
    bool isWhisperCppInstalled() const;

    // A whisper.cpp model file begins with the ggml magic; anything else can never load.
    static bool hasWhisperModelHeader(const QString& filePath);
    static bool isRussianComplete(const QString& folder);

    // Renames folders of former names to the current ones where only the former exists.
    void migrateLegacyFolders() const;

private:
    QString m_dataDirectory;
};
