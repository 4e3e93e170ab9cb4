/*
 * Draws the update window from the flow model and rebuilds it at every change. The constructor
 * lays out a fixed header and two placeholder parts; render() then fills a new content part and a
 * new button part for the current phase, swaps them in and fits the window's height. Clicks travel
 * back through the model's cancel and install actions, and the change they cause comes round as
 * another render(). The helpers add to m_content and m_buttons, so these have to be set before any
 * of them is called.
 */
#include "Murlowe/update_views/UpdateWindowView.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/update/UpdateFlowModel.h"
#include "Murlowe/update_views/UpdateSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using Phase = UpdateFlowModel::Phase;
using Widgets::label;

namespace {

constexpr int kPadding = 24;
constexpr int kIconSize = 40;
// The bar counts in whole numbers, so a fraction is scaled to thousandths: 0.375 becomes 375.
constexpr int kProgressSteps = 1000;

QLabel* wrappingLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                      QWidget* parent)
{
    QLabel* result = label(text, pixelSize, weight, color, parent);
    result->setWordWrap(true);
    // Release notes and failure messages come from outside the view; as plain text, any markup in
    // them is shown as it stands and not interpreted.
    result->setTextFormat(Qt::PlainText);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return result;
}

} // namespace

UpdateWindowView::UpdateWindowView(UpdateFlowModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setFixedWidth(kWidth);
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setAlignment(Qt::AlignCenter);
    if (const std::optional<QPixmap> appIcon = Theme::appIcon()) {
        // Scaled in device pixels and then marked with the ratio: at a ratio of 2 the picture is
        // 80 pixels wide but takes up 40, and stays sharp.
        QPixmap scaled = appIcon->scaled(QSize(kIconSize, kIconSize) * devicePixelRatioF(),
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatioF());
        icon->setPixmap(scaled);
    } else {
        icon->setPixmap(Theme::symbol(QStringLiteral("arrow.down.circle.fill"), Theme::brandBlue(), 34,
                                      devicePixelRatioF()));
    }
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = label({}, 15, QFont::Bold, Theme::navy(), this);
    titles->addWidget(m_title);
    m_versionLine = label({}, 12, QFont::Normal, Theme::textSecondary(), this);
    titles->addWidget(m_versionLine);
    header->addLayout(titles);
    header->addStretch();
    column->addLayout(header);

    m_contentPart = new QWidget(this);
    column->addWidget(m_contentPart);
    m_buttonsPart = new QWidget(this);
    column->addWidget(m_buttonsPart);

    // Return and the keypad's Enter are separate keys in Qt. Both click the primary button of the
    // moment, and do nothing in a phase that has none.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_primary)
                m_primary->click();
        });
    }

    connect(&m_model, &UpdateFlowModel::changed, this, &UpdateWindowView::render);
    followLanguage(this, &UpdateWindowView::render);
    render();
}

// Runs at construction, on each model change and on a language change, so all texts are fetched
// anew here. The height is worked out last, once both new parts are in the layout.
void UpdateWindowView::render()
{
    m_title->setText(L("update.window.title"));
    m_versionLine->setVisible(m_model.version().has_value());
    m_versionLine->setText(QStringLiteral("Murlowe ") + m_model.version().value_or(QString()));
    // Fresh parts each time: the old ones may be running the button click that changed the model.
    auto* content = new QWidget(this);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    renderContent();
    replacePart(m_contentPart, content, true);
    auto* buttons = new QWidget(this);
    m_buttons = new QHBoxLayout(buttons);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    // Cleared before the buttons are made: a phase without a primary button would otherwise leave
    // Return and Enter tied to the button of the phase before.
    m_primary = nullptr;
    renderButtons();
    // The count stays 0 while extracting and installing. The empty part is then hidden, so it adds
    // neither height nor spacing to the window.
    replacePart(m_buttonsPart, buttons, m_buttons->count() > 0);
    // The window is as tall as its content at the fixed width.
    layout()->activate();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the fixed
    // width; the plain size hint would assume another width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth)
                                                     : layout()->totalSizeHint().height();
    setFixedHeight(height);
}

// Swaps the widget in the layout and updates the member passed by reference, so the next render()
// replaces the new part.
void UpdateWindowView::replacePart(QWidget*& part, QWidget* replacement, bool visible)
{
    // replaceWidget() hands back the layout item of the old widget, which the caller then owns;
    // deleting it does not delete the widget.
    delete layout()->replaceWidget(part, replacement);
    // Shown now rather than at the next turn of the event loop, so the height below counts it.
    replacement->setVisible(visible);
    // The old part is out of the layout but remains a child of the window until its deferred
    // deletion, so it is hidden to keep it from showing over the new one.
    part->hide();
    part->deleteLater();
    part = replacement;
}

void UpdateWindowView::renderContent()
{
    const Phase& phase = m_model.phase();
    switch (phase.kind) {
    case Phase::Kind::idle:
    case Phase::Kind::checking:
        addStatusRow(L("update.checking"), true);
        break;
    case Phase::Kind::downloading:
        // A negative fraction means that the progress is not known, so the spinner is shown in
        // place of a bar.
        if (phase.fraction < 0) {
            addStatusRow(L("update.downloading"), true);
        } else {
            auto* block = new QVBoxLayout;
            block->setSpacing(8);
            block->addWidget(label(L("update.downloading"), 12, QFont::Normal, Theme::textSecondary(),
                                   m_content->parentWidget()));
            auto* bar = new QProgressBar(m_content->parentWidget());
            bar->setRange(0, kProgressSteps);
            bar->setValue(int(phase.fraction * kProgressSteps));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            bar->setStyleSheet(
                QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                               "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                    .arg(Theme::hairline().name(), Theme::brandBlue().name()));
            block->addWidget(bar);
            m_content->addLayout(block);
        }
        break;
    case Phase::Kind::extracting:
        addStatusRow(L("update.preparing"), true);
        break;
    case Phase::Kind::installing:
        addStatusRow(L("update.installing"), true);
        break;
    case Phase::Kind::upToDate:
        addStatusRow(L("update.up_to_date.window"), false);
        break;
    case Phase::Kind::installedNeedsRelaunch:
        m_content->addWidget(titledBlock(L("update.installed.title"), L("update.installed.subtitle"), 12, 0));
        break;
    case Phase::Kind::failed:
        // The only block with a line limit: a failure message of any length takes at most three
        // lines.
        m_content->addWidget(titledBlock(L("update.error.title"), phase.message, 11, 3));
        break;
    case Phase::Kind::readyToInstall: {
        QWidget* block = titledBlock(L("update.ready.title"), L("update.ready.subtitle"), 12, 0);
        // The cast holds because titledBlock() gives its widget a QVBoxLayout; the notes and the
        // warning are added to those same rows.
        auto* rows = static_cast<QVBoxLayout*>(block->layout());
        // Without notes the heading is left out too.
        if (!m_model.releaseNotes().isEmpty()) {
            rows->addSpacing(8);
            auto* whatsNew = new QVBoxLayout;
            whatsNew->setSpacing(5);
            whatsNew->addWidget(label(L("update.whatsnew.title"), 13, QFont::DemiBold, Theme::navy(), block));
            for (const QString& note : m_model.releaseNotes()) {
                auto* line = new QHBoxLayout;
                line->setSpacing(6);
                QLabel* bullet = label(QStringLiteral("•"), 12, QFont::Normal, Theme::textSecondary(), block);
                bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                line->addWidget(bullet, 0, Qt::AlignTop);
                // The stretch of 1 gives the note all the width beside the bullet, so its further
                // lines stay indented; the bullet is aligned to the top, next to the first line.
                line->addWidget(wrappingLabel(note, 12, QFont::Normal, Theme::textSecondary(), block), 1);
                whatsNew->addLayout(line);
            }
            rows->addLayout(whatsNew);
        }
        if (m_model.runningOutsideApplications()) {
            rows->addSpacing(6);
            rows->addWidget(wrappingLabel(L("update.ready.warn_location"), 11, QFont::Normal,
                                          Theme::textSecondary(), block));
        }
        m_content->addWidget(block);
        break;
    }
    }
}

// A maximumLines of 0 leaves the subtitle unlimited. The new block is not yet in a layout: the
// caller has to add it to m_content.
QWidget* UpdateWindowView::titledBlock(const QString& title, const QString& subtitle, int subtitlePixelSize,
                                       int maximumLines)
{
    auto* block = new QWidget(m_content->parentWidget());
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    rows->addWidget(wrappingLabel(title, 13, QFont::DemiBold, Theme::navy(), block));
    QLabel* detail = wrappingLabel(subtitle, subtitlePixelSize, QFont::Normal, Theme::textSecondary(), block);
    if (maximumLines > 0) {
        // Longer text is cut off at the last whole line that fits.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * maximumLines);
    }
    rows->addWidget(detail);
    return block;
}

// The stretch at the end keeps the spinner and the text together at the left.
void UpdateWindowView::addStatusRow(const QString& text, bool indeterminate)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    if (indeterminate)
        row->addWidget(new UpdateSpinner(m_content->parentWidget()));
    row->addWidget(label(text, 12, QFont::Normal, Theme::textSecondary(), m_content->parentWidget()));
    row->addStretch();
    m_content->addLayout(row);
}

// Fills the button part for the phase. The leading stretch pushes the buttons to the right, and in
// the phases with two the primary one comes last.
void UpdateWindowView::renderButtons()
{
    m_buttons->setSpacing(
        style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal));
    // The action is read at the click, not when the button is made, and an unset one does nothing.
    // It is copied first, because running it can change the model and with it the stored action.
    const auto runCancel = [this] {
        if (const UpdateFlowModel::Action action = m_model.cancelAction)
            action();
    };
    const auto runInstall = [this] {
        if (const UpdateFlowModel::Action action = m_model.installAction)
            action();
    };
    switch (m_model.phase().kind) {
    case Phase::Kind::idle:
    case Phase::Kind::checking:
    case Phase::Kind::downloading:
        m_buttons->addStretch();
        connect(addSecondaryButton(L("update.cancel")), &QAbstractButton::clicked, this, runCancel);
        break;
    // Adds nothing, so these phases can be neither cancelled nor confirmed from this window.
    case Phase::Kind::extracting:
    case Phase::Kind::installing:
        break;
    case Phase::Kind::readyToInstall:
        m_buttons->setSpacing(10);
        m_buttons->addStretch();
        connect(addSecondaryButton(L("update.later")), &QAbstractButton::clicked, this, runCancel);
        connect(addPrimaryButton(L("update.install")), &QAbstractButton::clicked, this, runInstall);
        break;
    case Phase::Kind::installedNeedsRelaunch:
        m_buttons->setSpacing(10);
        m_buttons->addStretch();
        connect(addSecondaryButton(L("update.close")), &QAbstractButton::clicked, this, runCancel);
        connect(addPrimaryButton(L("update.installed.open")), &QAbstractButton::clicked, this, runInstall);
        break;
    // Closing is the primary button here, so Return and Enter acknowledge the result; it runs the
    // cancel action, the same one the window's own close button runs in these phases.
    case Phase::Kind::upToDate:
    case Phase::Kind::failed:
        m_buttons->addStretch();
        connect(addPrimaryButton(L("update.close")), &QAbstractButton::clicked, this, runCancel);
        break;
    }
}

QAbstractButton* UpdateWindowView::addSecondaryButton(const QString& text)
{
    QPushButton* button = Widgets::plainTextButton(m_buttons->parentWidget());
    button->setText(text);
    button->setAutoDefault(false);
    m_buttons->addWidget(button);
    return button;
}

QAbstractButton* UpdateWindowView::addPrimaryButton(const QString& text)
{
    auto* button = new QPushButton(text, m_buttons->parentWidget());
    button->setFont(Widgets::pixelFont(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // This colour is partly transparent, and name() would drop the alpha, so its components are
    // written out one by one.
    const QColor pressed = colorFromHex(0x2E6BFF, 0.8);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                       "padding: 7px 14px; } QPushButton:pressed { background: rgba(%2, %3, %4, %5); }")
            .arg(Theme::brandBlue().name())
            .arg(pressed.red())
            .arg(pressed.green())
            .arg(pressed.blue())
            .arg(pressed.alphaF()));
    m_buttons->addWidget(button);
    // Makes this the button that Return and Enter click; with two primary buttons in a phase, the
    // one added last would win.
    m_primary = button;
    return button;
}
