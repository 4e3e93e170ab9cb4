/*
 * Drives another program's window from a test, reading its widgets over the AT-SPI accessibility
 * bus and sending keys and pointer moves with xdotool. The constructor connects to the bus, the
 * program's service is found there by process id, and each look at the window walks its widget
 * tree afresh into a flat list of nodes. The waiting, pressing and typing methods pick a node from
 * such a list and then act on it by its service and path. Callers should check missing() first,
 * since the methods that take a node use the bus connection without testing it.
 */
#include "tests/support/AccessibleProgram.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int kCallTimeoutMs = 5000;
// xdotool's typing drops or changes a key now and then; a field that does not show the text is
// typed again this many times in all, each given this long to show it.
constexpr int kTypingAttempts = 3;
constexpr int kTypedWithinMs = 2000;
// Bits of the first word of an AT-SPI state set.
constexpr uint kEnabledState = 1u << 8;
constexpr uint kSensitiveState = 1u << 24;
constexpr uint kShowingState = 1u << 25;
constexpr uint kVisibleState = 1u << 30;

// Unpacks an array of (service, path) structures, the form in which AT-SPI names its objects. A
// failed call gives a value of another type, which yields an empty list, so callers need no error
// check of their own.
QList<QPair<QString, QString>> references(const QVariant& reply)
{
    QList<QPair<QString, QString>> found;
    if (reply.userType() != qMetaTypeId<QDBusArgument>())
        return found;
    const auto argument = reply.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        // Extraction moves a cursor through the reply, so each structure has to be opened, read in
        // field order and closed before the next one.
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        found.append({service, path.path()});
    }
    argument.endArray();
    return found;
}

// Blocks until the keys are sent, with 10 ms between them. They go to whichever window has the
// keyboard, so focus() must have succeeded before.
bool typeKeys(const QString& text)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("10"), text}) == 0;
}

// A password field keeps its text to itself: no text, or masking characters only.
bool masked(const QString& shown)
{
    // The empty case comes first because front() needs a character. A run of one symbol such as
    // "***" counts as masked, while "aaa" (a letter) and "**a" (mixed) do not.
    return shown.isEmpty() ||
           (!shown.front().isLetterOrNumber() && shown.count(shown.front()) == shown.size());
}

// Gives the tool's trimmed output, or an empty string if it cannot start, takes over ten seconds
// or exits with an error.
QString runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10'000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Accessibility has a bus of its own, whose address is asked for on the session bus. If a step
// fails, m_bus stays unset and missing() reports it. The connection name carries the process id,
// so objects for different programs do not share a connection.
AccessibleProgram::AccessibleProgram(qint64 pid, Toolkit toolkit)
    : m_pid(pid), m_toolkit(toolkit), m_busName(QStringLiteral("murlowe-accessibility-%1").arg(pid))
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallTimeoutMs);
    const QString address = reply.arguments().value(0).toString();
    // An error reply carries its message as the first argument, which would look like an address,
    // so the reply type is checked as well.
    if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_busName);
    if (bus.isConnected())
        m_bus = bus;
}

// Qt keeps a connection open while a QDBusConnection object still refers to it, so our own is
// dropped before the name is.
AccessibleProgram::~AccessibleProgram()
{
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_busName);
}

// Returns an empty string when everything is there, otherwise the reason. The session bus is
// checked first: without it m_bus is unset too, and the second message would blame the wrong part.
QString AccessibleProgram::missing() const
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no D-Bus session (tools/test-env starts one)");
    if (!m_bus)
        return QStringLiteral("the accessibility bus does not answer (at-spi2-core is not installed)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed (tools/bootstrap installs it)");
    return {};
}

// Finds the program among the registry's children by asking the bus which process owns each
// service. A hit is remembered for later calls. A miss is not, so a program that is still starting
// up can be found by a later call.
QString AccessibleProgram::appService() const
{
    if (!m_appService.isEmpty() || !m_bus)
        return m_appService;
    const QDBusMessage children = m_bus->call(
        QDBusMessage::createMethodCall(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren")),
        QDBus::Block, kCallTimeoutMs);
    for (const auto& [service, path] : references(children.arguments().value(0))) {
        const QDBusMessage owner =
            m_bus->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetConnectionUnixProcessID"))
                            << service,
                        QDBus::Block, kCallTimeoutMs);
        if (owner.arguments().value(0).toLongLong() == m_pid)
            m_appService = service;
    }
    return m_appService;
}

// Lists a parent before its children and siblings in tree order, which is the order that the index
// of focus() counts in. The list is empty while the program is not on the bus.
QList<AccessibleProgram::Node> AccessibleProgram::shownNodes() const
{
    QList<Node> nodes;
    const QString service = appService();
    if (!service.isEmpty())
        collect(service, kRootPath, nodes);
    return nodes;
}

void AccessibleProgram::collect(const QString& service, const QString& path, QList<Node>& into) const
{
    // Turns an error reply into an invalid QVariant, which the conversions below read as an empty
    // string or an empty list.
    const auto call = [&](const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus->call(message, QDBus::Block, kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    };
    // A widget deleted meanwhile answers with an error: it and its children are gone.
    const QVariant stateReply = call(kAccessible, QStringLiteral("GetState"));
    if (!stateReply.isValid())
        return;
    const QList<uint> states = qdbus_cast<QList<uint>>(stateReply);
    // value(0) gives 0 for an empty list, so an object without state counts as hidden.
    const uint first = states.value(0);
    // GTK 4 gives its application object no state at all.
    const bool gtk4 = m_toolkit == Toolkit::gtk4;
    const bool application = gtk4 && path == kRootPath;
    // Returning here leaves out the whole subtree. GTK 4 is judged by the visible bit, other
    // toolkits by the showing bit: a word with only bits 8 and 25 set is a shown, enabled widget
    // elsewhere but is dropped for GTK 4.
    if (!application && !(first & (gtk4 ? kVisibleState : kShowingState)))
        return;
    Node node;
    node.service = service;
    node.path = path;
    node.role = call(kAccessible, QStringLiteral("GetRoleName")).toString();
    // Properties.Get wraps its answer in a D-Bus variant, so it has to be unwrapped before the
    // conversion to a string.
    node.name = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {kAccessible, QStringLiteral("Name")})
                    .value<QDBusVariant>()
                    .variant()
                    .toString();
    node.enabled = (first & (gtk4 ? kSensitiveState : kEnabledState)) != 0;
    into.append(node);
    for (const auto& [childService, childPath] : references(call(kAccessible, QStringLiteral("GetChildren"))))
        collect(childService, childPath, into);
}

// Reads the tree again on every try and returns the first match in tree order. The predicate runs
// at least once, even with a timeout of 0. A single pass makes several blocking bus calls per
// widget, so the wait can last longer than `timeoutMs`.
std::optional<AccessibleProgram::Node>
AccessibleProgram::waitFor(const std::function<bool(const Node&)>& match, int timeoutMs) const
{
    std::optional<Node> found;
    (void)QTest::qWaitFor(
        [&] {
            for (const Node& node : shownNodes()) {
                if (match(node)) {
                    found = node;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Matches disabled widgets too, unlike press(), which waits until the widget is enabled.
std::optional<AccessibleProgram::Node> AccessibleProgram::waitForName(const QString& name,
                                                                      int timeoutMs) const
{
    return waitFor([&](const Node& node) { return node.name == name; }, timeoutMs);
}

bool AccessibleProgram::press(const QString& name, int timeoutMs)
{
    const std::optional<Node> button =
        waitFor([&](const Node& node) { return node.name == name && node.enabled; }, timeoutMs);
    return button && press(*button);
}

// For names that more than one widget bears, such as a label and the button beside it.
bool AccessibleProgram::press(const QString& role, const QString& name, int timeoutMs)
{
    const std::optional<Node> widget = waitFor(
        [&](const Node& node) { return node.role == role && node.name == name && node.enabled; }, timeoutMs);
    return widget && press(*widget);
}

// Calls the widget's first action over the bus, so it needs neither the pointer nor keyboard
// focus. The argument has to be a signed 32-bit integer, which a plain 0 is.
bool AccessibleProgram::press(const Node& node)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    message << 0;
    const QDBusMessage reply = m_bus->call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool AccessibleProgram::giveWindowTheKeyboard() const
{
    // The search prints one window id per line, and the first is taken.
    const QString window = runTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(m_pid)})
                               .section(QLatin1Char('\n'), 0, 0);
    return !window.isEmpty() &&
           QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) == 0;
}

// `index` starts at 0 and counts only the shown, enabled widgets of the role. With fields A
// (disabled), B and C, index 1 means C, and enabling A later makes it mean B. The wait goes on
// until there are enough of them.
std::optional<AccessibleProgram::Node> AccessibleProgram::focus(const QString& role, int index, int timeoutMs)
{
    std::optional<Node> field;
    (void)QTest::qWaitFor(
        [&] {
            QList<Node> fields = shownNodes();
            fields.removeIf([&](const Node& node) { return node.role != role || !node.enabled; });
            if (index < fields.size())
                field = fields.at(index);
            return field.has_value();
        },
        timeoutMs);
    // The window gets the keyboard before the field does, because xdotool's keys go to the focused
    // window and reach the field only through it.
    if (!field || !giveWindowTheKeyboard())
        return std::nullopt;
    const QDBusMessage focused =
        m_bus->call(QDBusMessage::createMethodCall(field->service, field->path,
                                                   QStringLiteral("org.a11y.atspi.Component"),
                                                   QStringLiteral("GrabFocus")),
                    QDBus::Block, kCallTimeoutMs);
    return focused.type() == QDBusMessage::ReplyMessage ? field : std::nullopt;
}

// An end offset of -1 stands for the end of the text. An empty result can mean an empty field or a
// failed call.
QString AccessibleProgram::text(const Node& node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    message << 0 << -1;
    const QDBusMessage reply = m_bus->call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

// Answers -1 when the call fails, which can never equal a wanted length.
int AccessibleProgram::characterCount(const Node& node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("org.a11y.atspi.Text") << QStringLiteral("CharacterCount");
    const QDBusMessage reply = m_bus->call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage
               ? reply.arguments().value(0).value<QDBusVariant>().variant().toInt()
               : -1;
}

// Done once the program shows `wanted` in the field: it has read every key by then, so what the
// test does next (a press over the bus) comes after the text. A password field is judged by its
// length, `wantedLength`.
bool AccessibleProgram::typeUntilShown(const Node& field, const QString& typing, const QString& wanted,
                                       int wantedLength)
{
    const auto shown = [&] {
        const QString now = text(field);
        // An empty field also passes masked(), so the length has to agree as well: with "abc"
        // wanted and nothing shown yet, 0 is not 3 and the wait goes on.
        return now == wanted || (masked(now) && characterCount(field) == wantedLength);
    };
    QString keys = typing;
    for (int attempt = 0; attempt < kTypingAttempts; ++attempt) {
        if (!typeKeys(keys))
            return false;
        if (QTest::qWaitFor(shown, kTypedWithinMs))
            return true;
        if (!key(QStringLiteral("ctrl+a")))
            return false;
        // With everything selected, the next keys replace the whole field, so the full text is
        // typed and not just the addition. If "cd" was to follow "ab" but "abd" came out, the
        // retry types "abcd".
        keys = wanted;
    }
    return false;
}

// Adds to what the field holds, and so expects the caret behind the old text. The old text and
// length are read before the first key is sent: "ab" plus "cd" must show "abcd", or 4 characters
// when masked. The max() turns a failed count of -1 into 0.
bool AccessibleProgram::type(const QString& role, int index, const QString& text, int timeoutMs)
{
    const std::optional<Node> field = focus(role, index, timeoutMs);
    return field && typeUntilShown(*field, text, this->text(*field) + text,
                                   std::max(characterCount(*field), 0) + int(text.size()));
}

// Selecting everything first makes the first typed key delete the old content, so the wanted text
// is just the new one.
bool AccessibleProgram::replaceText(const QString& role, int index, const QString& text, int timeoutMs)
{
    const std::optional<Node> field = focus(role, index, timeoutMs);
    return field && key(QStringLiteral("ctrl+a")) && typeUntilShown(*field, text, text, int(text.size()));
}

// Takes xdotool's key names, joined with a plus sign for combinations, and sends them to the
// window that has the keyboard.
bool AccessibleProgram::key(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

QRect AccessibleProgram::screenRect(const Node& node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
    // GetExtents takes an unsigned integer, and a plain 0 would go out as a signed one.
    message << uint(0); // screen coordinates
    const QDBusMessage reply = m_bus->call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const auto extents = reply.arguments().value(0).value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    return {x, y, width, height};
}

// An empty rectangle covers both a failed query and a widget without size, and the pointer then
// stays put. For a widget at 100,50 of size 80 by 20, integer halving puts it at 139,59.
bool AccessibleProgram::pointAt(const Node& node)
{
    const QRect rect = screenRect(node);
    return !rect.isEmpty() &&
           QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(rect.center().x()),
                              QString::number(rect.center().y())}) == 0;
}

// Moves to the top left corner of the screen. The outcome is not reported.
void AccessibleProgram::pointAway()
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
}

// Sends a real click of the left button where the pointer is, so the widget must not be covered.
// press() has no such need.
bool AccessibleProgram::click(const Node& node)
{
    return pointAt(node) &&
           QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// An empty optional marks a failed call and keeps it apart from a true value of 0.
std::optional<double> AccessibleProgram::value(const Node& node) const
{
    const QDBusMessage reply = m_bus->call(
        QDBusMessage::createMethodCall(
            node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << QStringLiteral("org.a11y.atspi.Value") << QStringLiteral("CurrentValue"),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toDouble();
}

// Walks the tree anew and gives one line per shown node, such as: button "Save" (disabled).
QString AccessibleProgram::describe() const
{
    QStringList lines;
    for (const Node& node : shownNodes())
        lines.append(
            QStringLiteral("%1 \"%2\"%3")
                .arg(node.role, node.name, node.enabled ? QString() : QStringLiteral(" (disabled)")));
    return lines.join(QLatin1Char('\n'));
}
