/*
 * Turns an updater's callbacks into phases and actions of an UpdateFlowModel, with a window or
 * silently. Both modes accept a found update at once and go through download and unpacking; they
 * part at the ready report, where the window waits for the user and a silent run waits for enough
 * idle time. After installation the driver starts the new program and ends this one, or offers the
 * restart again if the start fails. The silent state, the held reply and the idle count belong
 * together and are cleared by endSilentInstall().
 */
#include "Murlowe/update/MurloweUserDriver.h"

#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/UpdateRelauncher.h"
#include "Murlowe/update/UpdateFlowModel.h"

#include <QPointer>
#include <algorithm>
#include <utility>

using Phase = UpdateFlowModel::Phase;

// m_model is initialised from m_services, since `services` has been moved from; m_services must
// therefore be declared before it.
MurloweUserDriver::MurloweUserDriver(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_model(m_services.model)
{
    m_model.setRunningOutsideApplications(m_services.runningOutsideApplications);
}

// Has to come before the check starts, because each callback reads m_silent to decide whether to
// open the window.
void MurloweUserDriver::beginSilentInstall()
{
    m_silent = true;
    m_abandonWhenReady = false;
}

void MurloweUserDriver::endSilentInstall()
{
    // The exchange makes onSilentFinished run once per silent run, even when
    // dismissUpdateInstallation() follows an error that has already ended it.
    const bool wasSilent = std::exchange(m_silent, false);
    m_abandonWhenReady = false;
    stopIdleWait();
    if (wasSilent && m_services.onSilentFinished)
        m_services.onSilentFinished();
}

// Asks the running cycle to stop but leaves m_silent set; the run ends when a later callback
// reaches endSilentInstall().
void MurloweUserDriver::abandonSilentInstall()
{
    if (!m_silent)
        return;
    // Takes the reply out before stopIdleWait() clears it. Holding one means the update is
    // unpacked and waiting for idle time.
    if (Reply reply = std::exchange(m_silentReply, {})) {
        stopIdleWait();
        reply(Choice::dismiss);
        return;
    }
    // Checking or downloading: the cycle's cancellation ends it. Unpacking cannot be stopped, so
    // the answer waits for the ready report.
    if (const UpdateFlowModel::Action cancel = m_model.cancelAction)
        cancel();
    else
        m_abandonWhenReady = true;
}

void MurloweUserDriver::showUserInitiatedUpdateCheck(Cancellation cancellation)
{
    m_model.cancelAction = std::move(cancellation);
    m_model.setPhase(Phase::Kind::checking);
    if (!m_silent)
        m_services.presentWindow();
}

void MurloweUserDriver::showUpdateFound(const UpdateItem& item, Reply reply)
{
    m_model.setVersion(item.displayVersion);
    m_model.setReleaseNotes(
        releaseNotes(item.description.isEmpty() ? std::nullopt : std::optional<QString>(item.description)));
    // Accepts the download without asking; the user's choice comes in
    // showReadyToInstallAndRelaunch().
    reply(Choice::install);
}

void MurloweUserDriver::showUpdateNotFound(const QString&, Acknowledgement acknowledgement)
{
    // Nothing to show in a silent run, so it ends and acknowledges at once. With a window, the
    // acknowledgement waits in cancelAction until the user closes the notice.
    if (m_silent) {
        endSilentInstall();
        acknowledgement();
        return;
    }
    m_model.setPhase(Phase::Kind::upToDate);
    m_model.cancelAction = [acknowledgement = std::move(acknowledgement),
                            dismiss = m_services.dismissWindow] {
        acknowledgement();
        dismiss();
    };
    m_services.presentWindow();
}

void MurloweUserDriver::showUpdaterError(const QString& message, Acknowledgement acknowledgement)
{
    if (m_silent) {
        // A silent failure goes to the log alone, with no window.
        SystemLog::error(QStringLiteral("Murlowe: тихая авто-установка не удалась — ") + message);
        endSilentInstall();
        acknowledgement();
        return;
    }
    m_model.setPhase(Phase::failed(message));
    m_model.cancelAction = [acknowledgement = std::move(acknowledgement),
                            dismiss = m_services.dismissWindow] {
        acknowledgement();
        dismiss();
    };
    m_services.presentWindow();
}

void MurloweUserDriver::showDownloadInitiated(Cancellation cancellation)
{
    m_model.cancelAction = std::move(cancellation);
    m_model.expectedBytes = 0;
    m_model.receivedBytes = 0;
    // −1 stands for an unknown fraction until a content length arrives.
    m_model.setPhase(Phase::downloading(-1));
    if (!m_silent)
        m_services.presentWindow();
}

void MurloweUserDriver::showDownloadDidReceiveExpectedContentLength(quint64 bytes)
{
    m_model.expectedBytes = bytes;
    m_model.receivedBytes = 0;
    updateDownloadFraction();
}

void MurloweUserDriver::showDownloadDidReceiveData(quint64 bytes)
{
    // `bytes` is the size of this piece, not a running total: with 1000 expected, pieces of 250
    // and 500 give 0.25 and then 0.75.
    m_model.receivedBytes += bytes;
    updateDownloadFraction();
}

void MurloweUserDriver::updateDownloadFraction()
{
    // Also keeps the division below from dividing by zero when the server gives no length.
    if (m_model.expectedBytes == 0) {
        m_model.setPhase(Phase::downloading(-1));
        return;
    }
    const double fraction = double(m_model.receivedBytes) / double(m_model.expectedBytes);
    // Capped, since more data than announced may arrive: 1200 of 1000 still shows as 1.
    m_model.setPhase(Phase::downloading(std::min(1.0, fraction)));
}

void MurloweUserDriver::showDownloadDidStartExtractingUpdate()
{
    // An empty action is also what tells abandonSilentInstall() to set m_abandonWhenReady instead
    // of cancelling.
    m_model.cancelAction = {};
    m_model.setPhase(Phase::Kind::extracting);
}

void MurloweUserDriver::showReadyToInstallAndRelaunch(Reply reply)
{
    m_model.installAction = [reply] { reply(Choice::install); };
    m_model.cancelAction = [reply] { reply(Choice::dismiss); };
    if (m_silent) {
        // The run was abandoned during unpacking, and this is the first moment it can be refused.
        if (m_abandonWhenReady) {
            m_abandonWhenReady = false;
            reply(Choice::dismiss);
            return;
        }
        scheduleSilentInstall(std::move(reply));
        return;
    }
    m_model.setPhase(Phase::Kind::readyToInstall);
    m_services.presentWindow();
}

void MurloweUserDriver::showInstallingUpdate()
{
    m_model.setPhase(Phase::Kind::installing);
}

void MurloweUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement)
{
    // Acknowledged before any restart, because a successful one terminates this process.
    acknowledgement();
    if (relaunched)
        return;
    if (m_silent) {
        relaunchSilentlyWhenIdle();
        return;
    }
    relaunchOrOfferAgain(UpdateRelauncher::Arrival::asStarted);
}

void MurloweUserDriver::relaunchSilentlyWhenIdle()
{
    // The install takes a while after the idle wait: a dictation begun meanwhile, or a sheet opened,
    // ends before the restart rather than with it.
    if (m_services.isBusy()) {
        // Looks again after each interval. Unlike tickIdle(), one free moment is enough here, as
        // the long idle wait is already over.
        m_relaunchWait =
            m_services.scheduler.schedule(kIdlePollIntervalSeconds, [this] { relaunchSilentlyWhenIdle(); });
        return;
    }
    relaunchOrOfferAgain(UpdateRelauncher::Arrival::quietly);
}

void MurloweUserDriver::relaunchOrOfferAgain(UpdateRelauncher::Arrival arrival)
{
    // The guard turns null when the driver is destroyed. The action stored in the model needs it
    // too, since it runs whenever the user presses the button.
    relaunchInstalledApp(arrival, [this, guard = QPointer(this)] {
        if (!guard)
            return;
        m_model.installAction = [this, guard] {
            if (guard)
                relaunchInstalledApp(UpdateRelauncher::Arrival::asStarted, [] {});
        };
        // The update is already installed, so declining only closes the window.
        m_model.cancelAction = m_services.dismissWindow;
        m_model.setPhase(Phase::Kind::installedNeedsRelaunch);
        m_services.presentWindow();
    });
}

void MurloweUserDriver::dismissUpdateInstallation()
{
    endSilentInstall();
    m_model.reset();
    m_services.dismissWindow();
}

void MurloweUserDriver::scheduleSilentInstall(Reply reply)
{
    // Must precede the assignment: it clears m_silentReply along with the old poll and count.
    stopIdleWait();
    m_silentReply = std::move(reply);
    scheduleIdlePoll();
}

void MurloweUserDriver::scheduleIdlePoll()
{
    m_idlePoll = m_services.scheduler.schedule(kIdlePollIntervalSeconds, [this] { tickIdle(); });
}

void MurloweUserDriver::tickIdle()
{
    if (m_services.isBusy()) {
        // Idle time has to be unbroken; short gaps between busy spells do not add up.
        m_continuousIdleSeconds = 0;
        scheduleIdlePoll();
        return;
    }
    m_continuousIdleSeconds += kIdlePollIntervalSeconds;
    if (m_continuousIdleSeconds < kRequiredIdleSeconds) {
        scheduleIdlePoll();
        return;
    }
    // The reply is moved out before stopIdleWait() empties the member, and the phase is set before
    // answering, so phases reported during the answer are not overwritten.
    Reply reply = std::exchange(m_silentReply, {});
    stopIdleWait();
    m_model.setPhase(Phase::Kind::installing);
    reply(Choice::install);
}

void MurloweUserDriver::stopIdleWait()
{
    m_idlePoll.cancel();
    m_silentReply = {};
    m_continuousIdleSeconds = 0;
}

void MurloweUserDriver::relaunchInstalledApp(UpdateRelauncher::Arrival arrival,
                                             std::function<void()> onFailure)
{
    // This process ends only once the new one has started, so a failed start leaves the user with
    // a running app.
    if (m_services.relauncher.startNewInstance(m_services.relaunchProgram, arrival))
        m_services.relauncher.terminate();
    else
        onFailure();
}

// Reads list items if there are any and plain lines otherwise: "<ul><li>Faster</li><li>Tea &amp;
// cake</li></ul>" gives "Faster" and "Tea & cake". Missing or blank text gives an empty list.
QStringList MurloweUserDriver::releaseNotes(const std::optional<QString>& description)
{
    if (!description || description->trimmed().isEmpty())
        return {};
    const QString source = description->trimmed();
    QStringList items;
    qsizetype position = 0;
    for (;;) {
        const qsizetype open = source.indexOf(QLatin1String("<li"), position, Qt::CaseInsensitive);
        if (open < 0)
            break;
        // Looks for the end of the opening tag separately, so attributes in it are skipped. A tag
        // left open ends the search and keeps the items found so far.
        const qsizetype tagEnd = source.indexOf(u'>', open + 3);
        if (tagEnd < 0)
            break;
        const qsizetype close = source.indexOf(QLatin1String("</li>"), tagEnd + 1, Qt::CaseInsensitive);
        if (close < 0)
            break;
        items.append(source.mid(tagEnd + 1, close - tagEnd - 1));
        // Moves past the five characters of "</li>".
        position = close + 5;
    }
    if (items.isEmpty())
        items = source.split(u'\n');

    QStringList notes;
    for (const QString& item : std::as_const(items)) {
        // Items that hold only tags or spaces become empty here and are dropped.
        const QString text = stripHTML(item).trimmed();
        if (!text.isEmpty())
            notes.append(text);
    }
    return notes;
}

// Tags go first and entities are decoded afterwards, so "&lt;b&gt;" stays in the text as "<b>"
// instead of being removed as a tag.
QString MurloweUserDriver::stripHTML(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    bool inTag = false;
    for (const QChar c : text) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag)
            plain.append(c);
    }
    return plain.replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "));
}
