/*
 * Shows a recognition language on a card and runs the install of its speech model as a small state
 * machine. When the card appears it looks at the disk and, if the model is missing and no download
 * is shown, follows an install that may already run; startInstall begins one itself. Both ways
 * take a new m_generation, give the downloader a progress handler and pass the future to watch,
 * which turns the outcome into a state. Reports of an older generation are dropped. Each change of
 * state goes through setState, which updates the controls and emits installStateChanged.
 */
#include "Murlowe/settings/InputModelCard.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/MainThreadProgress.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>

// The install button: white symbol and text centred on the accent gradient, radius 8.
class ModelInstallButton final : public QAbstractButton {
public:
    explicit ModelInstallButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(Widgets::pixelFont(11, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The fixed 24 is spare width around symbol, gap and text: a text 60 pixels wide asks for
        // 60 + 11 + 5 + 24 = 100. paintEvent centres its content and so shares out whatever width
        // the layout really gives.
        return {metrics.horizontalAdvance(text()) + kSymbol + kGap + 24, metrics.height() + 2 * kPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(rect());
        QPainterPath path;
        path.addRoundedRect(shape, 8, 8);
        painter.fillPath(path, Theme::accent(shape));
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        // Symbol, gap and text are centred as one block. In a button 200 wide with a text of 60,
        // the block is 76 wide, so the symbol starts at 62 and the text at 78.
        const int left = (width() - (kSymbol + kGap + textWidth)) / 2;
        painter.drawPixmap(
            QPointF(left, (height() - kSymbol) / 2.0),
            Theme::symbol(QStringLiteral("arrow.down.circle.fill"), Qt::white, kSymbol, devicePixelRatioF()));
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(QRect(left + kSymbol + kGap, 0, textWidth + 1, height()), Qt::AlignVCenter, text());
    }

private:
    // Sizes in pixels, used by both sizeHint and paintEvent; measuring and painting stay in step
    // only while they share them.
    static constexpr int kSymbol = 11;
    static constexpr int kGap = 5;
    static constexpr int kPadding = 7;
};

// A thin bar on the hairline colour, filled with the accent gradient up to its value.
class ModelProgressBar final : public QWidget {
public:
    explicit ModelProgressBar(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setValue(double value)
    {
        // paintEvent multiplies the track width by this value, so a fraction above 1 would run
        // past the track. 1.2 is stored as 1.
        m_value = std::clamp(value, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        const double radius = track.height() / 2;
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, radius, radius);
        painter.fillPath(trackPath, Theme::hairline());
        if (m_value <= 0)
            return;
        // The fill is never narrower than the bar is high, so its rounded ends keep their shape.
        // On a track 200 wide, 0.01 would give 2 pixels but 6 are drawn; a value of 0 has already
        // returned without any fill.
        const QRectF filled(track.left(), track.top(), std::max(track.height(), track.width() * m_value),
                            track.height());
        QPainterPath fillPath;
        fillPath.addRoundedRect(filled, radius, radius);
        // The gradient is built from the whole track and not from the filled part, so a growing
        // bar uncovers it instead of stretching it.
        painter.fillPath(fillPath, Theme::accent(track));
    }

private:
    double m_value = 0;
};

namespace {

// The text key that says, in the interface language, why an install failed.
QString failureKey(const ModelDownloaderError& error)
{
    // The domain decides before the code is looked at: an error of the Network or FileSystem
    // domain gets its text whatever its code. The codes below sort the remaining errors, and one
    // not listed counts as a damaged download.
    if (error.domain() == QLatin1String("Network"))
        return QStringLiteral("settings.recognition.error.network");
    if (error.domain() == QLatin1String("FileSystem"))
        return QStringLiteral("settings.recognition.error.disk");
    switch (error.code()) {
    case ModelDownloaderError::httpStatusFailed:
        return QStringLiteral("settings.recognition.error.server");
    case ModelDownloaderError::bodyTruncated:
    case ModelDownloaderError::transferStalled:
        return QStringLiteral("settings.recognition.error.interrupted");
    // The disk filled while the archive unpacked: the download itself was sound.
    case ModelDownloaderError::notEnoughSpace:
        return QStringLiteral("settings.recognition.error.disk");
    default:
        return QStringLiteral("settings.recognition.error.damaged");
    }
}

} // namespace

InputModelCard::InputModelCard(Services services, SpeechLanguage language, QWidget* parent)
    : SelectableCard(parent), m_services(std::move(services)), m_language(language)
{
    std::tie(m_title, m_subtitle) = addTitleAndDescription(systemImage(language), 13, kSubtitleLines);

    m_control = new QWidget(this);
    auto* control = new QVBoxLayout(m_control);
    control->setContentsMargins(0, 2, 0, 0);
    control->setSpacing(6);
    m_progressBox = new QWidget(m_control);
    auto* progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    m_percent = Widgets::label(QString(), 11, QFont::Bold, Theme::textSecondary(), m_progressBox);
    m_percent->setAlignment(Qt::AlignCenter);
    progress->addWidget(m_percent);
    m_bar = new ModelProgressBar(m_progressBox);
    progress->addWidget(m_bar);
    control->addWidget(m_progressBox);
    m_button = new ModelInstallButton(m_control);
    control->addWidget(m_button);
    m_error = Widgets::label(QString(), 11, QFont::Normal, colorFromHex(0xC2410C), m_control);
    m_error->setWordWrap(true);
    control->addWidget(m_error);
    body()->addWidget(m_control);
    connect(m_button, &QAbstractButton::clicked, this, &InputModelCard::startInstall);

    // retranslate writes to the labels and the button made above, so it may run only once they
    // exist. The direct call sets the first texts and, through refreshControl, the first
    // visibility of each part.
    followLanguage(this, &InputModelCard::retranslate);
    retranslate();
}

void InputModelCard::setShowInstall(bool show)
{
    // This changes only what is visible. An install under way keeps running and keeps updating
    // m_state while the control is hidden.
    m_showInstall = show;
    refreshControl();
}

ModelDownloader::Model InputModelCard::model() const
{
    // ensure, follow and the disk check all take their model from here, so they cannot end up
    // speaking of different ones.
    return usesRussianModel(m_language) ? ModelDownloader::Model::russian
                                        : ModelDownloader::Model::whisperCpp;
}

bool InputModelCard::modelInstalled() const
{
    const ModelLocations& locations = m_services.downloader.locations();
    return model() == ModelDownloader::Model::russian ? locations.isRussianInstalled()
                                                      : locations.isWhisperCppInstalled();
}

void InputModelCard::startInstall()
{
    // A retry has to leave the Failed state first, because the progress handler ignores reports
    // while the card is Failed.
    setState(InstallState::downloading(0));
    // The increment makes reports of an earlier install or follow stale. It must come before
    // watch, which reads m_generation to learn which run it belongs to.
    const int generation = ++m_generation;
    watch(m_services.downloader.ensure(model(), progressHandler(generation),
                                       ModelDownloader::Joining::withProgress),
          false);
}

ModelDownloader::Progress InputModelCard::progressHandler(int generation)
{
    // Called on the downloader's threads: only queue the write. The card may be gone by then.
    return progressOnMainThread(this, [this, generation](double fraction) {
        // Late fractions must not bring back the progress bar after the run has ended. Idle is let
        // through on purpose: the first report of a followed install is what moves the card from
        // Idle to Downloading.
        if (m_generation == generation && m_state.kind != InstallState::Case::Installed &&
            m_state.kind != InstallState::Case::Failed)
            setState(InstallState::downloading(fraction));
    });
}

void InputModelCard::watch(QFuture<void> install, bool followOnly)
{
    const int generation = m_generation;
    // Progress reports are queued before the outcome, so the outcome is never overwritten.
    guarded(this, std::move(install)).then([this, generation, followOnly](QFuture<void> finished) {
        if (generation != m_generation)
            return;
        try {
            finished.waitForFinished();
        } catch (const FailureOf<ModelDownloaderError>& failure) {
            // Key and detail are set before the state, since setState calls refreshControl at once
            // and that reads both.
            m_errorKey = failureKey(failure.error());
            m_errorDetail = failure.error().localizedDescription();
            setState(InstallState::failed());
            return;
        } catch (const QException&) {
            // Without a ModelDownloaderError there is nothing to classify, so the general text is
            // used and the detail of an earlier failure is cleared from the tooltip.
            m_errorKey = QStringLiteral("settings.recognition.error.damaged");
            m_errorDetail.clear();
            setState(InstallState::failed());
            return;
        }
        // Following ends at once when nothing ran; only the disk tells whether the model is there.
        if (!followOnly || modelInstalled())
            setState(InstallState::installed());
        else if (m_state.kind == InstallState::Case::Downloading)
            setState(InstallState::idle());
    });
}

void InputModelCard::showEvent(QShowEvent* event)
{
    SelectableCard::showEvent(event);
    if (modelInstalled()) {
        setState(InstallState::installed());
        return;
    }
    // The model was there at an earlier look but is gone from the disk now, so the install button
    // has to come back.
    if (m_state.kind == InstallState::Case::Installed)
        setState(InstallState::idle());
    // An install started elsewhere (the first-run setup, an earlier visit) shows its progress here.
    if (m_state.kind != InstallState::Case::Downloading) {
        const int generation = ++m_generation;
        watch(m_services.downloader.follow(model(), progressHandler(generation)), true);
    }
}

void InputModelCard::setState(const InstallState& state)
{
    // Equal states stop here, so a repeated fraction causes neither a refresh nor a signal.
    // Otherwise the state is stored first, and whoever handles the signal already reads the new
    // one.
    if (state == m_state)
        return;
    m_state = state;
    refreshControl();
    emit installStateChanged();
}

QString InputModelCard::percentText(double fraction)
{
    // Truncating keeps 100 for the very end: 0.999 gives 99.9 and shows as 99.
    return QString::number(static_cast<qint64>(std::trunc(fraction * 100.0)));
}

void InputModelCard::retranslate()
{
    m_title->setText(displayName(m_language));
    setAccessibleName(m_title->text());
    m_subtitle->setText(subtitle(m_language));
    // The button, percentage and error texts depend on the state as well as the language, so they
    // are looked up again there.
    refreshControl();
}

void InputModelCard::refreshControl()
{
    const InstallState::Case kind = m_state.kind;
    // This hides or shows the control as a whole; the lines below set each part's own flag,
    // whether or not the whole is visible.
    m_control->setVisible(m_showInstall && kind != InstallState::Case::Installed);
    m_progressBox->setVisible(kind == InstallState::Case::Downloading);
    m_button->setVisible(kind == InstallState::Case::Idle || kind == InstallState::Case::Failed);
    m_error->setVisible(kind == InstallState::Case::Failed);
    if (kind == InstallState::Case::Downloading) {
        m_percent->setText(
            L(QStringLiteral("settings.recognition.installing"), percentText(m_state.progress)));
        m_bar->setValue(m_state.progress);
    }
    m_button->setText(L(kind == InstallState::Case::Failed
                            ? QStringLiteral("settings.recognition.install.failed")
                            : QStringLiteral("settings.recognition.install")));
    m_button->updateGeometry();
    if (kind == InstallState::Case::Failed) {
        m_error->setText(L(m_errorKey));
        m_error->setToolTip(m_errorDetail);
    }
}

QString InputModelCard::titleText() const
{
    return m_title->text();
}

QString InputModelCard::subtitleText() const
{
    return m_subtitle->text();
}

QString InputModelCard::progressText() const
{
    // isHidden asks for the widget's own flag and not its parents', so the text is returned even
    // while the whole control or the page is out of sight. The two getters below work the same
    // way.
    return m_progressBox->isHidden() ? QString() : m_percent->text();
}

QString InputModelCard::buttonText() const
{
    return m_button->isHidden() ? QString() : m_button->text();
}

QString InputModelCard::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

bool InputModelCard::isControlVisible() const
{
    return !m_control->isHidden();
}

QAbstractButton* InputModelCard::installButton() const
{
    return m_button;
}
