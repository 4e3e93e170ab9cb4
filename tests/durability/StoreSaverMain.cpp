#include "tests/durability/StoreScript.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

// Saves one store in an endless loop, printing the number of each step once its save returned,
// until it is killed:  murlowe-store-saver STORE FIRST_STEP
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int first = QString::fromLocal8Bit(argv[2]).toInt();
    for (const StoreScript::Named& store : StoreScript::stores()) {
        if (name != QLatin1String(store.name))
            continue;
        StoreScript::Saver saver(store.store);
        for (int n = first;; ++n) {
            saver.step(n);
            // Unbuffered, so the number is out before the next save starts.
            const QByteArray line = QByteArray::number(n) + '\n';
            if (::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size())) != line.size())
                return 1;
        }
    }
    std::fprintf(stderr, "unknown store %s\n", argv[1]);
    return 2;
}
