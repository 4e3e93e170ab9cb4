/*
 * Rebuilds the indicator's icon and captions whenever the controller's state changes, and rewrites
 * the caption texts when only the language or the clipboard outcome may have changed. showState()
 * creates the widgets with empty labels, then updateTexts() fills them and measures the result.
 * The two share m_captions, whose order must match the order of the text keys. A changed height is
 * announced with heightChanged so that the enclosing window can follow.
 */
#include "Murlowe/dictation_views/RecordingOverlayView.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation_views/CaptionShadow.h"
#include "Murlowe/dictation_views/StatusIndicator.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kHintWidth = 180;
// Room above and below the stack for the captions' shadow, which reaches past their lines.
const int kShadowRoom = int(std::ceil(CaptionShadow::kOuterRadius));

} // namespace

RecordingOverlayView::RecordingOverlayView(OverlayController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(OverlayController::kPanelSize);
    connect(&controller, &OverlayController::stateChanged, this, &RecordingOverlayView::showState);
    followLanguage(this, &RecordingOverlayView::updateTexts);
    // The signal reports only later changes, so the present state is shown by hand. m_stateID
    // starts at -1, which no state maps to, so this first call builds the content even for Idle.
    showState(controller.state());
}

// Gives the number showState() compares to tell a new state from a repeated one, so two states
// sharing a number would not replace each other's content. The return after the switch covers a
// value outside the enumerators.
int RecordingOverlayView::stateID(DictationState state)
{
    switch (state) {
    case DictationState::Idle:
        return 0;
    case DictationState::Recording:
        return 1;
    case DictationState::Transcribing:
        return 2;
    case DictationState::MicBlocked:
        return 3;
    case DictationState::NotSignedIn:
        return 4;
    case DictationState::MicBusy:
        return 5;
    case DictationState::ModelMissing:
        return 6;
    case DictationState::OnClipboard:
        return 7;
    }
    return 0;
}

// A new state replaces the content, so the icon's animations start afresh; the same state again
// only refreshes the texts and leaves a running animation alone.
void RecordingOverlayView::showState(DictationState state)
{
    const int id = stateID(state);
    if (id == m_stateID) {
        // The state can repeat with another clipboard outcome, which changes the title and hint
        // keys.
        updateTexts();
        return;
    }
    m_stateID = id;
    // Deleting the content also deletes its child labels and indicator. The caption list must
    // therefore be emptied at once, and m_indicator is dangling until it is assigned again below.
    delete m_content;
    m_captions.clear();
    m_content = new QWidget(this);
    m_content->setGeometry(rect());
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, kShadowRoom, 0, kShadowRoom);
    layout->setAlignment(Qt::AlignCenter);

    const bool titled = state == DictationState::MicBusy || state == DictationState::ModelMissing ||
                        state == DictationState::OnClipboard;
    const bool captioned = titled || state == DictationState::NotSignedIn;
    m_indicator = new StatusIndicator(state, captioned ? 20 : 22, m_content);
    layout->addWidget(m_indicator, 0, Qt::AlignHCenter);
    if (titled) {
        layout->setSpacing(6);
        // The title is added before the hint because updateTexts() pairs captions with keys by
        // index.
        layout->addWidget(addCaption(13, QFont::DemiBold, 1.0), 0, Qt::AlignHCenter);
        QLabel* hint = addCaption(11, QFont::Medium, 0.85);
        hint->setWordWrap(true);
        layout->addWidget(hint, 0, Qt::AlignHCenter);
    } else if (state == DictationState::NotSignedIn) {
        layout->setSpacing(8);
        QLabel* caption = addCaption(13, QFont::DemiBold, 1.0);
        // Keeps its natural width even past the window's edges.
        caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(caption, 0, Qt::AlignHCenter);
    }
    // Only now do the labels get their text, so the layout is measured with the real captions.
    updateTexts();
    m_content->show();
}

// Creates an empty label as a child of m_content, which must therefore exist already, and appends
// it to m_captions for updateTexts() to fill. The label takes ownership of its shadow effect.
QLabel* RecordingOverlayView::addCaption(int pixelSize, QFont::Weight weight, qreal opacity)
{
    auto* label = new QLabel(m_content);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, opacity));
    label->setPalette(palette);
    label->setGraphicsEffect(new CaptionShadow(label));
    m_captions.append(label);
    return label;
}

// Reads the state from the controller, not from the content last built, and picks one key for each
// caption.
void RecordingOverlayView::updateTexts()
{
    const DictationState state = m_controller.state();
    QStringList keys;
    if (state == DictationState::MicBusy)
        keys = {QStringLiteral("overlay.mic_busy.title"), QStringLiteral("overlay.mic_busy.hint")};
    else if (state == DictationState::ModelMissing)
        keys = {QStringLiteral("overlay.model_missing.title"), QStringLiteral("overlay.model_missing.hint")};
    else if (state == DictationState::OnClipboard)
        keys = {PasteOutcomes::indicatorTitleKey(m_controller.clipboardOutcome()),
                PasteOutcomes::indicatorHintKey(m_controller.clipboardOutcome())};
    else if (state == DictationState::NotSignedIn)
        keys = {QStringLiteral("overlay.sign_in")};
    // Both bounds are checked because the keys follow the controller's state while the captions
    // belong to the content on screen; the two counts can differ.
    for (int index = 0; index < keys.size() && index < m_captions.size(); ++index) {
        QLabel* caption = m_captions.at(index);
        caption->setText(L(keys.at(index)));
        // A wrapping label would pick a narrow width of its own; it takes up to the full hint width.
        if (caption->wordWrap())
            caption->setFixedWidth(
                std::min(kHintWidth, caption->fontMetrics().horizontalAdvance(caption->text()) + 1));
        // Resizes the label to its new text. For the wrapping hint the width is fixed first: an
        // advance of 120 gives 121, while 250 gives 180 and wraps.
        caption->adjustSize();
    }
    // Content taller than the panel makes the view taller, rather than lose its last line.
    if (m_content && m_content->layout()) {
        // With a panel 100 high, a content hint of 130 gives 130 and a hint of 80 gives 100, so
        // the view also shrinks back once a tall caption has gone.
        const int height =
            std::max(OverlayController::kPanelSize.height(), m_content->layout()->sizeHint().height());
        m_content->setGeometry(0, 0, OverlayController::kPanelSize.width(), height);
        // Places the children at once instead of waiting for a later layout event.
        m_content->layout()->activate();
        // The signal is sent only for a real change, and after the view has its new height.
        if (height != this->height()) {
            setFixedHeight(height);
            emit heightChanged(height);
        }
    }
}
