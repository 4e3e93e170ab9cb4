/*
 * Holds an X selection from a thread with its own connection and answers other programs' requests
 * for it out of `m_lastItem`. The constructor claims the selection and then starts run(), which
 * waits for XFIXES owner changes, converted text and selection requests, and claims the selection
 * again as `m_reclaim` says. Once the thread runs, only it touches the display and `m_lastItem`,
 * until the destructor has joined it; the flags and counters shared with the test are atomic.
 * readClipboard() uses none of this state and opens a connection for each read.
 */
#include "tests/support/ClipboardKeeper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <future>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

struct ClipboardKeeper::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0;
    Atom targets = 0;
    Atom utf8 = 0;
    Atom copy = 0; // where the new owner's text is asked into
    // The extension's event types are offsets from this number, which the server hands out.
    int fixesEvent = 0;
};

namespace {

// Answers one request for the selection with `text`, or refuses what it cannot give.
void answer(Display* display, const XSelectionRequestEvent& request, Atom targets, Atom utf8,
            const QByteArray& text)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // A requestor of the old style may leave the property out; the target's name then serves as
    // the property.
    reply.property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
        const Atom offered[] = {targets, utf8, XA_STRING};
        // Xlib takes data of format 32 as an array of longs, which is what Atom is, so the array
        // goes in as it stands.
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (request.target == utf8 || request.target == XA_STRING) {
        XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    } else {
        // A reply without a property tells the requestor that its target was refused; with no
        // reply at all it would wait.
        reply.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

} // namespace

ClipboardKeeper::ClipboardKeeper(QByteArray lastItem, const char* selection, Reclaim reclaim)
    : m_lastItem(std::move(lastItem)), m_reclaim(reclaim), m_connection(std::make_unique<Connection>())
{
    Connection& c = *m_connection;
    c.display = XOpenDisplay(nullptr);
    int fixesError = 0;
    if (!c.display || !XFixesQueryExtension(c.display, &c.fixesEvent, &fixesError)) {
        m_missing = QStringLiteral("no X display with XFIXES (run it through tools/test-env)");
        // The thread does not start then, which is why the destructor asks whether it is joinable
        // and whether there is a display.
        return;
    }
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    c.selection = XInternAtom(c.display, selection, False);
    c.targets = XInternAtom(c.display, "TARGETS", False);
    c.utf8 = XInternAtom(c.display, "UTF8_STRING", False);
    c.copy = XInternAtom(c.display, "MURLOWE_TEST_COPY", False);
    XFixesSelectSelectionInput(c.display, c.window, c.selection, XFixesSetSelectionOwnerNotifyMask);
    XSetSelectionOwner(c.display, c.selection, c.window, CurrentTime);
    // Waits until the server has handled the claim, so the selection is taken before the
    // constructor returns and before the thread begins to use the connection.
    XSync(c.display, False);
    m_thread = std::thread([this] { run(); });
}

ClipboardKeeper::~ClipboardKeeper()
{
    m_stop = true;
    // The join comes before the display is closed, since run() still reads from it; an idle run()
    // sees the flag within about 20 ms.
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

void ClipboardKeeper::run()
{
    Connection& c = *m_connection;
    pollfd fd{ConnectionNumber(c.display), POLLIN, 0};
    while (!m_stop) {
        // Asked before poll(), because events Xlib has already read into its queue no longer show
        // on the socket.
        if (XPending(c.display) == 0) {
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type == c.fixesEvent + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (m_reclaim == Reclaim::withACopy && notify.owner != None && notify.owner != c.window) {
                // Only asks for the text: the selection is taken once the copy has arrived as a
                // SelectionNotify. An owner that refuses the conversion answers without a
                // property, so it keeps the selection.
                XConvertSelection(c.display, c.selection, c.utf8, c.copy, c.window, CurrentTime);
                XFlush(c.display);
            } else if (notify.owner == None ||
                       (m_reclaim == Reclaim::whenAnotherOwnerSetsIt && notify.owner != c.window)) {
                XSetSelectionOwner(c.display, c.selection, c.window, CurrentTime);
                XFlush(c.display);
                ++m_reclaims;
            }
        } else if (event.type == SelectionNotify && event.xselection.property == c.copy) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            // The length counts units of 32 bits, so 1 << 20 reads up to 4 MiB; True deletes the
            // property once it has been read to its end.
            if (XGetWindowProperty(c.display, c.window, c.copy, 0, 1 << 20, True, AnyPropertyType, &type,
                                   &format, &items, &left, &data) == Success &&
                data) {
                m_lastItem = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items));
                XFree(data);
                XSetSelectionOwner(c.display, c.selection, c.window, CurrentTime);
                XFlush(c.display);
                ++m_reclaims;
            }
        } else if (event.type == SelectionRequest) {
            answer(c.display, event.xselectionrequest, c.targets, c.utf8, m_lastItem);
        }
    }
}

// Gives nothing when there is no display or no answer in time, and an empty string when the
// clipboard has no owner or its owner refuses UTF-8.
std::optional<QString> ClipboardKeeper::readClipboard(int timeoutMs)
{
    auto read = std::async(std::launch::async, [timeoutMs]() -> std::optional<QString> {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return std::nullopt;
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom property = XInternAtom(display, "MURLOWE_TEST_READ", False);
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
        XFlush(display);
        std::optional<QString> text;
        const QDeadlineTimer deadline(timeoutMs);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        while (!deadline.hasExpired()) {
            if (XPending(display) == 0) {
                poll(&fd, 1, 10);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionNotify)
                continue;
            text = QString();
            if (event.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, left = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                                       &format, &items, &left, &data) == Success &&
                    data) {
                    text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(items));
                    XFree(data);
                }
            }
            break;
        }
        XCloseDisplay(display);
        return text;
    });
    // Calling get() at once would stop the event loop, and a clipboard owned by this process could
    // not answer before the timeout.
    while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return read.get();
}
