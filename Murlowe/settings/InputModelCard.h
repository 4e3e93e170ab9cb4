#pragma once

#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/settings/SelectableCard.h"

class QLabel;
class ModelInstallButton;
class ModelProgressBar;

// One recognition language on the settings page, with the control that installs the speech model
// the language needs on this processor: an install button while the model is missing, the
// percentage and a bar while it downloads, the error and a retry button after a failure, nothing
// once it is installed. The control shows only while the card is the chosen one.
class InputModelCard : public SelectableCard {
    Q_OBJECT
public:
    struct Services {
        ModelDownloader& downloader;
    };

    struct InstallState {
        enum class Case { Downloading, Idle, Installed, Failed };
        Case kind = Case::Idle;
        double progress = 0; // 0 … 1, while downloading

        static InstallState downloading(double fraction) { return {Case::Downloading, fraction}; }
        static InstallState idle() { return {Case::Idle, 0}; }
        static InstallState installed() { return {Case::Installed, 0}; }
        static InstallState failed() { return {Case::Failed, 0}; }

        // Two downloads are equal when their progress is.
        bool operator==(const InstallState& other) const
        {
            return kind == other.kind && (kind != Case::Downloading || progress == other.progress);
        }
    };

    static constexpr int kSubtitleLines = 3;

    InputModelCard(Services services, SpeechLanguage language, QWidget* parent = nullptr);

    SpeechLanguage language() const { return m_language; }
    const InstallState& installState() const { return m_state; }
    bool showsInstall() const { return m_showInstall; }
    void setShowInstall(bool show);

    // The model this card stands for: the Russian one for Russian, else the whisper.cpp file, which
    // every processor uses.
    ModelDownloader::Model model() const;
    // Looks at the disk on every call.
    bool modelInstalled() const;
    void startInstall();

    // The percentage as shown: p × 100 truncated toward zero.
    static QString percentText(double fraction);

    QString titleText() const;
    QString subtitleText() const;
    // What the model control shows now; empty texts for parts that are hidden.
    QString progressText() const;
    QString buttonText() const;
    QString errorText() const;
    bool isControlVisible() const;
    QAbstractButton* installButton() const;

signals:
    void installStateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setState(const InstallState& state);
    void watch(QFuture<void> install, bool followOnly);
    ModelDownloader::Progress progressHandler(int generation);
    void retranslate();
    void refreshControl();

    Services m_services;
    SpeechLanguage m_language;
    bool m_showInstall = false;
    InstallState m_state;
    QString m_errorKey;    // why the last install failed, as a text key
    QString m_errorDetail; // the downloader's own words, for the tooltip
    int m_generation = 0;  // reports of a superseded install or follow are dropped

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_control = nullptr;
    QWidget* m_progressBox = nullptr;
    QLabel* m_percent = nullptr;
    ModelProgressBar* m_bar = nullptr;
    ModelInstallButton* m_button = nullptr;
    QLabel* m_error = nullptr;
};
