#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murlowe"));
    QTextStream(stdout) << "Murlowe " << MURLOWE_VERSION_TEXT << ": the application shell is not built yet.\n";
    return 0;
}
