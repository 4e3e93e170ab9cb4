#include "tests/durability/StoreScript.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Renames still allowed before the saver kills itself; 0 lets every rename through.
int renamesBeforeStop = 0;

} // namespace

// A save is complete on disk (a full temporary copy beside the file) just before the rename that
// puts it in place, and that is where a kill does the most harm. Qt renames through this symbol,
// so the saver can stop itself exactly there.
extern "C" int rename(const char* from, const char* to) noexcept
{
    if (renamesBeforeStop > 0 && --renamesBeforeStop == 0)
        ::kill(::getpid(), SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

// Saves one store in an endless loop, printing the number of each step once its save returned,
// until it is killed, or until it kills itself just before its STOP_AT_RENAME-th rename:
//   murlowe-store-saver STORE FIRST_STEP [STOP_AT_RENAME]
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int first = QString::fromLocal8Bit(argv[2]).toInt();
    if (argc == 4)
        renamesBeforeStop = QString::fromLocal8Bit(argv[3]).toInt();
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
