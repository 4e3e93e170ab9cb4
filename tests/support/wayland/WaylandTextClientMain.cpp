#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

// The application in front for the Wayland tests: one window with a text field, on the platform
// QT_QPA_PLATFORM names. It tells on stdout, a line each, the platform it runs on, when its
// window gains or loses the keyboard, the field's text after every change, and "keys up" whenever
// the last key held on it comes up (the repeats a client makes of a held key aside).
namespace {

class HeldKeys final : public QObject {
public:
    explicit HeldKeys(std::function<void()> allUp) : m_allUp(std::move(allUp)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    m_down.insert(key->nativeScanCode());
                else if (m_down.remove(key->nativeScanCode()) && m_down.isEmpty())
                    m_allUp();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_allUp;
    QSet<quint32> m_down;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const auto say = [&out](const QString& line) { out << line << Qt::endl; };
    say(QStringLiteral("platform ") + QGuiApplication::platformName());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Murlowe test: Wayland text field"));
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(480, 80);
    HeldKeys heldKeys([&say] { say(QStringLiteral("keys up")); });
    field->installEventFilter(&heldKeys);
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&say](const QString& text) { say(QStringLiteral("text ") + text); });
    QObject::connect(
        &application, &QGuiApplication::applicationStateChanged, &window, [&say](Qt::ApplicationState state) {
            say(state == Qt::ApplicationActive ? QStringLiteral("focused") : QStringLiteral("unfocused"));
        });
    window.show();
    field->setFocus();
    return QApplication::exec();
}
