#pragma once

#include "Murlowe/onboarding_model/BootstrapFlowModel.h"

#include <QWidget>
#include <array>
#include <functional>

class ActivitySpinner;
class CapsuleButton;
class MainButton;
class QLabel;
class QProgressBar;
class StepRow;
enum class StepRowState;

// The model preparation step: shows its run (BootstrapFlowModel) as the processor's badge, a
// two-row checklist, a status line over a progress bar and, after a failure, an error block with a
// retry; the continue button appears once the user may go on. The run starts when the step is
// first shown. Main thread.
class BootstrapView : public QWidget {
    Q_OBJECT
public:
    using Services = BootstrapFlowModel::Services;

    static constexpr double kDetectSeconds = BootstrapFlowModel::kDetectSeconds;
    static constexpr double kAlmostSeconds = BootstrapFlowModel::kAlmostSeconds;
    static constexpr double kContinueSeconds = BootstrapFlowModel::kContinueSeconds;

    BootstrapView(Services services, std::function<void()> onContinue, QWidget* parent = nullptr);
    ~BootstrapView() override;

    void retranslate();

    const BootstrapFlowModel& model() const { return m_model; }
    QString statusText() const;
    StepRowState rowState(int index) const;
    MainButton* continueButton() const { return m_continueButton; }
    CapsuleButton* retryButton() const { return m_retryButton; }

signals:
    // After every change of what the step shows.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    BootstrapFlowModel m_model;
    static constexpr std::array<const char*, BootstrapFlowModel::kStepCount> kSteps{"bootstrap.step.detect",
                                                                                    "bootstrap.step.model"};

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chipIcon = nullptr;
    QLabel* m_chipText = nullptr;
    std::array<StepRow*, BootstrapFlowModel::kStepCount> m_rows{};
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorText = nullptr;
    CapsuleButton* m_retryButton = nullptr;
    MainButton* m_continueButton = nullptr;
};
