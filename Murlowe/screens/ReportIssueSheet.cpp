#include "Murlowe/screens/ReportIssueSheet.h"

#include "Murlowe/account/NoServiceError.h"
#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/ui/RoundedPanel.h"
#include "Murlowe/ui/SheetFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Widgets;

namespace {

// Send: white text on the accent while it can send, on faded grey otherwise, with a spinner at
// its left while a report is in flight.
class SendButton : public QPushButton {
public:
    explicit SendButton(QWidget* parent) : QPushButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(13, QFont::DemiBold));
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setSpinning(bool spinning)
    {
        m_spinning = spinning;
        if (spinning)
            m_spin->start();
        else
            m_spin->stop();
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int width = metrics.horizontalAdvance(text()) + 32;
        if (m_spinning)
            width += kSpinner + 6;
        return {width, metrics.height() + 18};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(rect());
        QPainterPath path;
        path.addRoundedRect(shape, 9, 9);
        if (isEnabled()) {
            painter.fillPath(path, Theme::accent(shape));
        } else {
            QColor grey = Theme::textSecondary();
            grey.setAlphaF(0.4);
            painter.fillPath(path, grey);
        }
        int left = 16;
        if (m_spinning) {
            const QRectF arc(left, (height() - kSpinner) / 2.0, kSpinner, kSpinner);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            const int start = int(-m_spin->currentValue().toDouble() * 16);
            painter.drawArc(arc, start, 270 * 16);
            left += kSpinner + 6;
        }
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(QRect(left, 0, width() - left - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    static constexpr int kSpinner = 12;
    QVariantAnimation* m_spin = nullptr;
    bool m_spinning = false;
};

} // namespace

ReportIssueSheet::ReportIssueSheet(Services services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("report.sheet"));
    setModal(true);
    setFixedSize(430, 380);
    SheetFrame::adopt(*this);
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    m_title = label(QString(), 16, QFont::Bold, Theme::navy(), this);
    column->addWidget(m_title);
    m_subtitle = label(QString(), 12, QFont::Normal, Theme::textSecondary(), this);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    auto* box = new RoundedPanel(10, Theme::cardBackground(), Theme::hairline(), this);
    box->setFixedHeight(150);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_editor = new QPlainTextEdit(box);
    m_editor->setObjectName(QStringLiteral("report.editor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(pixelFont(13));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: transparent; "
                                           "padding: 7px 3px; }")
                                .arg(Theme::navy().name()));
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ReportIssueSheet::refresh);
    boxLayout->addWidget(m_editor);
    QColor placeholderColor = Theme::textSecondary();
    placeholderColor.setAlphaF(0.6);
    m_placeholder = label(QString(), 13, QFont::Normal, placeholderColor, box);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(10, 10);
    column->addWidget(box);

    m_note = label(QString(), 10, QFont::Normal, Theme::textSecondary(), this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("report.cancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFont(pixelFont(13));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 0px; }")
                                .arg(Theme::textSecondary().name()));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_send = new SendButton(this);
    m_send->setObjectName(QStringLiteral("report.send"));
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &ReportIssueSheet::send);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    followLanguage(this, &ReportIssueSheet::retranslate);
    retranslate();
}

QString ReportIssueSheet::message(const QString& typed, qsizetype maxLength)
{
    const QString trimmed = typed.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype characters = 0;
    qsizetype end = 0;
    while (characters < maxLength) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return trimmed;
        end = next;
        ++characters;
    }
    return trimmed.left(end);
}

QString ReportIssueSheet::text() const
{
    return m_editor->toPlainText();
}

void ReportIssueSheet::setText(const QString& text)
{
    m_editor->setPlainText(text);
}

bool ReportIssueSheet::canSend() const
{
    return !m_sending && !text().trimmed().isEmpty();
}

bool ReportIssueSheet::isPlaceholderShown() const
{
    return !m_placeholder->isHidden();
}

void ReportIssueSheet::send()
{
    // The guard lives here, not only in the button: a second press while sending does nothing.
    if (m_sending)
        return;
    const QString report = message(text());
    if (report.isEmpty())
        return;
    const QString inputModel = rawValue(Whisper::language());
    std::shared_ptr<APIClientProtocol> client = m_services.client ? m_services.client() : nullptr;
    ToastCenter& toasts = m_services.toasts;
    if (!client) {
        toasts.showError(L(QStringLiteral("report.error_toast")));
        return;
    }
    setSending(true);
    const QPointer<ReportIssueSheet> sheet(this);
    const quint64 presentation = m_presentation;
    const auto stillShowing = [sheet, presentation] {
        return sheet && sheet->m_presentation == presentation;
    };
    guarded(&toasts,
            client->submitReport(QStringLiteral("manual"), report, QStringLiteral("info"), inputModel,
                                 QMap<QString, QString>{{QStringLiteral("source"), QStringLiteral("help")}}))
        // The continuation holds the client, so a request outlives a client replaced meanwhile.
        .then([client, stillShowing, sheet, &toasts] {
            if (sheet)
                sheet->setSending(false);
            toasts.showSuccess(L(QStringLiteral("report.sent_toast")));
            if (stillShowing())
                sheet->accept();
        })
        .onFailed([sheet, &toasts](const QException& failure) {
            if (sheet)
                sheet->setSending(false);
            // Trying again cannot help where nothing could receive the report.
            const bool nowhereToSend = dynamic_cast<const FailureOf<NoServiceError>*>(&failure) != nullptr;
            toasts.showError(L(nowhereToSend ? QStringLiteral("report.not_sent_no_service")
                                             : QStringLiteral("report.error_toast")));
        });
}

void ReportIssueSheet::done(int result)
{
    ++m_presentation;
    QDialog::done(result);
}

void ReportIssueSheet::setSending(bool sending)
{
    m_sending = sending;
    static_cast<SendButton*>(m_send)->setSpinning(sending);
    refresh();
}

void ReportIssueSheet::refresh()
{
    m_placeholder->setVisible(text().isEmpty());
    m_send->setEnabled(canSend());
}

void ReportIssueSheet::retranslate()
{
    setWindowTitle(L(QStringLiteral("report.title")));
    m_title->setText(L(QStringLiteral("report.title")));
    m_subtitle->setText(L(QStringLiteral("report.subtitle")));
    m_placeholder->setText(L(QStringLiteral("report.placeholder")));
    m_placeholder->adjustSize();
    m_note->setText(L(QStringLiteral("report.metadata_note")));
    m_cancel->setText(L(QStringLiteral("report.cancel")));
    m_send->setText(L(QStringLiteral("report.send")));
    refresh();
}
