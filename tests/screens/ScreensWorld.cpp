/*
 * Builds the services that the screens need on top of fakes and a temporary folder, and puts the
 * state shared by the whole process back to known values. The service bundles hold references into
 * the world and callbacks that read its current fields, so a world must outlive the views made
 * from it. The account session is created on first request, which fixes the order: save a profile
 * first, then ask for services. The clock is the plain field `now`, read by the store and the
 * views through callbacks.
 */
#include "ScreensWorld.h"

#include "Murlowe/account/UserStore.h"
#include "Murlowe/correction/PhoneticEncoder.h"
#include "Murlowe/platform/NetworkPathSource.h"
#include "tests/support/SessionServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimeZone>

void FakePermissions::set(PermissionReadings readings)
{
    // Stored before the signal, because listeners read the new values back through readings().
    current = readings;
    emit readingsChanged();
}

void FakePermissions::start(double intervalSeconds)
{
    calls.append(QStringLiteral("start %1").arg(intervalSeconds));
    running = true;
}

void FakePermissions::stop()
{
    calls.append(QStringLiteral("stop"));
    running = false;
}

void FakePermissions::refresh()
{
    calls.append(QStringLiteral("refresh"));
    emit readingsChanged();
}

void FakePermissions::requestMicrophone(std::function<void()> answered)
{
    calls.append(QStringLiteral("requestMicrophone"));
    // The answer is kept and not called, so the test decides when the user responds. A second
    // request replaces the first callback.
    pendingMicrophoneAnswer = std::move(answered);
}

// Members are initialized in the order of their declaration in the class, not of this list; `api`
// is declared after the secrets, glossary and scheduler it is given.
ScreensWorld::ScreensWorld()
    : glossary(glossaryStore, std::make_unique<GlossaryOutbox>(dir.filePath(QStringLiteral("outbox.json"))),
               glossaryClient, [] { return std::unique_ptr<NetworkPathSource>(); }),
      learner(glossary, toasts, &PhoneticEncoder::isLikelyMisrecognition),
      api(std::make_shared<MockAPIClient>(localGlossary, secrets, scheduler))
{
    // An address that a test has already set is kept.
    if (qEnvironmentVariableIsEmpty("MURLOWE_API_BASE"))
        qputenv("MURLOWE_API_BASE", "http://127.0.0.1:9");
    // The stored profile belongs to the application that wrote it.
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe.screens.tests"));
    useLanguage(AppLanguage::En);
    // config.json is one file for the whole test run: start every world from the defaults.
    settings.setEnabled(true);
    settings.setSaveHistory(true);
    UserStore::clear();
}

void ScreensWorld::useLanguage(AppLanguage language)
{
    settings.setLanguage(language);
    // The settings apply their language during this turn of the loop; the direct call after it
    // makes sure the center ends on the requested one.
    QCoreApplication::processEvents();
    LocalizationCenter::shared().setLanguage(language);
}

ScreensWorld::~ScreensWorld()
{
    // The session goes before the stored profile is cleared, so nothing it does while closing can
    // leave a profile behind for the next world.
    m_session.reset();
    UserStore::clear();
}

void ScreensWorld::saveUser(const QString& email, bool emailConfirmed)
{
    User user;
    user.displayName = QStringLiteral("Ann");
    user.email = email;
    user.emailConfirmed = emailConfirmed;
    user.memberSince = QDateTime(QDate(2025, 11, 2), QTime(10, 0), QTimeZone::utc());
    UserStore::save(user);
}

// Both homeServices() and helpServices() call this, so a profile has to be saved before either of
// them.
AuthSession& ScreensWorld::session()
{
    if (!m_session)
        m_session = std::make_unique<AuthSession>(
            sessionServices(api, scheduler, toasts, defaults, secrets, webSignIns));
    return *m_session;
}

void ScreensWorld::addEntry(const QString& text, double ageSeconds, double durationSeconds)
{
    const QDateTime saved = now;
    // The store stamps an entry by reading `now` through its callback, so the clock is moved back
    // for the recording and then restored. With an age of 40 the entry is stamped 15:29:20 while
    // the world stays at 15:30.
    now = now.addMSecs(qint64(-ageSeconds * 1000));
    store.record(text, durationSeconds);
    now = saved;
}

HomeView::Services ScreensWorld::homeServices()
{
    return {settings,
            session(),
            store,
            defaults,
            permissions,
            hotkeys,
            [this] { return now; },
            [this] { return missingSpeechModel; }};
}

HistoryView::Services ScreensWorld::historyServices()
{
    return {settings, store, learner, clipboard, [this] { return now; }};
}

HelpView::Services ScreensWorld::helpServices(bool showsDiagnostics)
{
    // The function holds its own share of the client, so the client lives as long as any copy of
    // the function does.
    std::shared_ptr<APIClientProtocol> client = api;
    return {session(),
            toasts,
            updates,
            urls,
            [client] { return client; },
            showsDiagnostics,
            QStringLiteral("1.4.2")};
}
