#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class UpdateFlowModel;

// The update window's whole content: header, the phase's content and its buttons, rebuilt in
// place on every change of the model and of the interface language. Buttons run the model's
// actions as they are when pressed.
class UpdateWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    explicit UpdateWindowView(UpdateFlowModel& model, QWidget* parent = nullptr);

    // The phase's primary button (Return presses it), if it has one.
    QAbstractButton* primaryButton() const { return m_primary; }

private:
    void render();
    void replacePart(QWidget*& part, QWidget* replacement, bool visible);
    void renderContent();
    void renderButtons();
    void addStatusRow(const QString& text, bool indeterminate);
    QWidget* titledBlock(const QString& title, const QString& subtitle, int subtitlePixelSize,
                         int maximumLines);
    QAbstractButton* addSecondaryButton(const QString& text);
    QAbstractButton* addPrimaryButton(const QString& text);

    UpdateFlowModel& m_model;
    QLabel* m_title = nullptr;
    QLabel* m_versionLine = nullptr;
    QWidget* m_contentPart = nullptr;
    QWidget* m_buttonsPart = nullptr;
    QVBoxLayout* m_content = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPointer<QAbstractButton> m_primary;
};
