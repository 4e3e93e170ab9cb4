/*
 * Runs the fake account service as a console program: it listens first, then adds one demo account
 * and prints the method and path of each request until the event loop ends.
 */
#include "tests/support/FakeService.h"

#include <QCoreApplication>
#include <QTextStream>

// The fake account service for running the app by hand:
//   murlowe-fake-service [port]   then   murlowe --api-base http://127.0.0.1:<port>
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // With no argument the port is 8787. Text that toUShort cannot read as 0 to 65535, such as
    // "abc" or "70000", becomes 0, and start is then asked for port 0.
    const quint16 port = application.arguments().value(1, QStringLiteral("8787")).toUShort();
    FakeService service;
    if (!service.start(port)) {
        QTextStream(stderr) << "murlowe-fake-service: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    service.addAccount(QStringLiteral("demo@murlowe.test"), QStringLiteral("demo-password"),
                       QStringLiteral("Demo"));
    QObject::connect(&service, &FakeService::requestReceived, [](const RecordedRequest& request) {
        QTextStream(stdout) << request.method << ' ' << request.rawPath << Qt::endl;
    });
    QTextStream(stdout) << "Fake account service at " << service.baseUrl().toString()
                        << " (demo@murlowe.test / demo-password)" << Qt::endl;
    return application.exec();
}
