/*
 * Restarts a bus-activated portal backend with a preloaded library and its hold times in the
 * environment, and restarts it without them on destruction. Both directions go through
 * restartBackend(), where an empty preload means the plain restart. The library reports back
 * through a log file in the temporary folder, which holds() counts.
 */
#include "tests/support/wayland/PortalBackendHold.h"

#include "tests/support/wayland/ActivationEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMap>
#include <QTest>
#include <csignal>

namespace {

constexpr int kRestartMs = 10'000;

QString logPath(const QTemporaryDir& folder)
{
    return folder.filePath(QStringLiteral("holds"));
}

} // namespace

PortalBackendHold::PortalBackendHold(QString backend, QString preload, int pressHeldMs, int releaseHeldMs)
    : m_backend(std::move(backend)), m_preload(std::move(preload)), m_pressHeldMs(pressHeldMs),
      m_releaseHeldMs(releaseHeldMs)
{
}

PortalBackendHold::~PortalBackendHold()
{
    if (m_started)
        restartBackend(QString(), kRestartMs);
}

bool PortalBackendHold::start(int timeoutMs)
{
    if (!m_folder.isValid()) {
        m_why = QStringLiteral("no folder for the backend's log");
        return false;
    }
    // Set before the restart, so that the destructor also undoes a start that failed halfway.
    m_started = true;
    return restartBackend(m_preload, timeoutMs);
}

int PortalBackendHold::holds() const
{
    QFile log(logPath(m_folder));
    // Each held release is one line, so two lines mean 2; no file yet means 0.
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

bool PortalBackendHold::restartBackend(const QString& preload, int timeoutMs)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> pid = bus->servicePid(m_backend);
    if (pid.isValid() && pid.value() > 0) {
        ::kill(pid_t(pid.value()), SIGTERM);
        // The old process must give up its name first, or startService would find the service
        // running and start nothing. The timeout applies to this wait and to the last one
        // separately.
        if (!QTest::qWaitFor([&] { return !bus->isServiceRegistered(m_backend).value(); }, timeoutMs)) {
            m_why = m_backend + QStringLiteral(" did not end");
            return false;
        }
    }
    const auto held = [&preload](int milliseconds) {
        return preload.isEmpty() ? QString() : QString::number(milliseconds);
    };
    const QMap<QString, QString> hold{
        {QStringLiteral("LD_PRELOAD"), preload},
        {QStringLiteral("MURLOWE_TEST_BACKEND_PRESS_HOLD_MS"), held(m_pressHeldMs)},
        {QStringLiteral("MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS"), held(m_releaseHeldMs)},
        {QStringLiteral("MURLOWE_TEST_BACKEND_HOLD_LOG"), logPath(m_folder)}};
    if (!ActivationEnvironment::set(hold, m_why))
        return false;
    // The bus launches the backend before it replies, so LD_PRELOAD can be cleared right
    // afterwards without taking the library from it. It is cleared even when the start failed.
    const QDBusReply<void> started = bus->startService(m_backend);
    // Later services start without the library.
    const bool cleared =
        preload.isEmpty() || ActivationEnvironment::set({{QStringLiteral("LD_PRELOAD"), QString()}}, m_why);
    if (!started.isValid()) {
        m_why = m_backend + QStringLiteral(" did not start again: ") + started.error().message();
        return false;
    }
    return cleared && QTest::qWaitFor([&] { return bus->isServiceRegistered(m_backend).value(); }, timeoutMs);
}
