#include <QApplication>
#include <QLineEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

// The application in front for the Wayland tests: one window with a text field, on the platform
// QT_QPA_PLATFORM names. It tells on stdout, a line each, the platform it runs on, when its
// window gains or loses the keyboard, and the field's text after every change.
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
