/*
 * Turns three sources into the session's signals: Qt's screen changes become screensChanged,
 * logind's PrepareForSleep becomes woke, and a change of the X root window's current-desktop
 * property becomes desktopSwitched. The constructor hooks up each on its own, so without an X
 * display the other two still work. X events come in through a socket notifier, which has
 * readEvents() empty Xlib's queue.
 */
#include "Murlowe/platform/SessionEvents.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

namespace {

// X11's macros (Bool, Status, None) break moc's output, so the Xlib code sits below its include
// and the class holds the connection opaquely.
class LinuxSessionEvents final : public SessionEvents {
    Q_OBJECT
public:
    LinuxSessionEvents();
    ~LinuxSessionEvents() override;

private slots:
    void prepareForSleep(bool goingToSleep)
    {
        // logind sends true before the sleep and false after it, so only false is a wake-up.
        if (!goingToSleep)
            emit woke();
    }

private:
    void watchScreens();
    void watchCurrentDesktop();
    void readEvents();

    void* m_display = nullptr;
    unsigned long m_currentDesktop = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

#include "LinuxSessionEvents.moc"

#include <X11/Xlib.h>

namespace {

Display* display(void* handle)
{
    return static_cast<Display*>(handle);
}

LinuxSessionEvents::LinuxSessionEvents()
{
    watchScreens();
    // QtDBus hands bus signals only to slots named by their signature.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
    watchCurrentDesktop();
}

LinuxSessionEvents::~LinuxSessionEvents()
{
    // The notifier watches the connection's descriptor, so it goes before XCloseDisplay closes
    // that.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(display(m_display));
}

void LinuxSessionEvents::watchScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &SessionEvents::screensChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &SessionEvents::screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A screen plugged in later has none of the connections made in the loop above, so it gets
    // them here.
    connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &SessionEvents::screensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &SessionEvents::screensChanged);
}

// Our own connection, so the property notifications are ours alone to read.
void LinuxSessionEvents::watchCurrentDesktop()
{
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return;
    m_display = connection;
    m_currentDesktop = XInternAtom(connection, "_NET_CURRENT_DESKTOP", False);
    XSelectInput(connection, DefaultRootWindow(connection), PropertyChangeMask);
    // XSelectInput only queues its request; unsent, it would bring no events, and the notifier
    // would never fire.
    XFlush(connection);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

void LinuxSessionEvents::readEvents()
{
    bool switched = false;
    // Reading the socket can move several events into Xlib's queue at once, and the notifier does
    // not see those left there, so the loop runs until none is pending. Three switches in one
    // batch emit one signal.
    while (m_display && XPending(display(m_display)) > 0) {
        XEvent event;
        XNextEvent(display(m_display), &event);
        if (event.type == PropertyNotify && event.xproperty.atom == m_currentDesktop)
            switched = true;
    }
    if (switched)
        emit desktopSwitched();
}

} // namespace

std::unique_ptr<SessionEvents> SessionEvents::createSystem()
{
    return std::make_unique<LinuxSessionEvents>();
}
