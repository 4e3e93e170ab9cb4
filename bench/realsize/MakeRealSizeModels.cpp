// Writes the random-weight models of real size into their cache folder (RealSizeModels::folder(),
// or $MURLOWE_REALSIZE_MODELS) for the engine benchmarks. Files already there are kept.
//   build/bench/realsize/MakeRealSizeModels [speech] [cleanup]   (both when none is named)
#include "bench/realsize/RealSizeModels.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    if (wanted.isEmpty())
        wanted = {QStringLiteral("speech"), QStringLiteral("cleanup")};
    int status = 0;
    for (const QString& which : wanted) {
        QString path;
        QString error;
        bool written = false;
        if (which == QLatin1String("speech")) {
            path = RealSizeModels::speechModelPath();
            written = RealSizeModels::writeSpeechModel(path, &error);
        } else if (which == QLatin1String("cleanup")) {
            path = RealSizeModels::cleanUpModelPath();
            written = RealSizeModels::writeCleanUpModel(path, &error);
        } else {
            std::fprintf(stderr, "unknown model \"%s\": speech or cleanup\n", qPrintable(which));
            return 2;
        }
        if (written) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            status = 1;
        }
    }
    return status;
}
