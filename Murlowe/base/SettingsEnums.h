#pragma once

#include <QList>
#include <QString>
#include <optional>

// The choices the settings hold and the states the recording indicator shows. The string
// enumerations are stored by their raw values (config.json, reports); their titles are looked up
// on every call so they follow the interface language.

enum class RecordingMode { Smart, Classic };

enum class DictationState {
    Idle,
    Recording,
    Transcribing,
    MicBlocked,
    MicBusy,
    NotSignedIn,
    ModelMissing,
    OnClipboard, // the text was not pasted and waits on the clipboard
};

enum class SpeechLanguage { Auto, Ru, En };

enum class RecognitionModel { Quality, Fast };

enum class AppLanguage { System, Ru, En };

QString rawValue(RecordingMode mode);
QString rawValue(SpeechLanguage language);
QString rawValue(RecognitionModel model);
QString rawValue(AppLanguage language);

// The case whose raw value equals `raw` exactly (case-sensitive, no trimming).
template <typename E> std::optional<E> fromRawValue(const QString& raw);
template <> std::optional<RecordingMode> fromRawValue<RecordingMode>(const QString& raw);
template <> std::optional<SpeechLanguage> fromRawValue<SpeechLanguage>(const QString& raw);
template <> std::optional<RecognitionModel> fromRawValue<RecognitionModel>(const QString& raw);
template <> std::optional<AppLanguage> fromRawValue<AppLanguage>(const QString& raw);

// Every case in declaration order.
template <typename E> QList<E> allCases();
template <> QList<RecordingMode> allCases<RecordingMode>();
template <> QList<SpeechLanguage> allCases<SpeechLanguage>();
template <> QList<RecognitionModel> allCases<RecognitionModel>();
template <> QList<AppLanguage> allCases<AppLanguage>();

QString title(RecordingMode mode);
QString subtitle(RecordingMode mode);
QString systemImage(RecordingMode mode);

QString displayName(SpeechLanguage language);
QString subtitle(SpeechLanguage language);
QString systemImage(SpeechLanguage language);
// Whether the language needs the separate Russian model rather than the multilingual one.
bool usesRussianModel(SpeechLanguage language);
// The recognition languages the pickers offer: auto and ru, never en.
QList<SpeechLanguage> selectableSpeechLanguages();

QString displayName(AppLanguage language);
QString flag(AppLanguage language);
