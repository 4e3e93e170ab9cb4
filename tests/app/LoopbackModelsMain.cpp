#include "Murlowe/app/Program.h"

#include <QTextStream>
#include <QUrl>

// The program as built, except that every model comes from the server named in
// MURLOWE_TEST_MODEL_SERVER under the model server's keys, unpinned, so tests can serve generated
// models on loopback.
int main(int argc, char* argv[])
{
    const QUrl base(qEnvironmentVariable("MURLOWE_TEST_MODEL_SERVER"));
    if (!base.isValid() || base.isRelative()) {
        QTextStream(stderr)
            << "murlowe-loopback-models: set MURLOWE_TEST_MODEL_SERVER to the models' server.\n";
        return 2;
    }
    AppConfiguration configuration;
    configuration.models = ModelDownloader::Options::server(base);
    for (ModelSource* source : {&configuration.models.russian, &configuration.models.whisperCpp}) {
        source->size = -1;
        source->sha256.clear();
    }
    configuration.cleanUpModel =
        ModelSource{base.resolved(QUrl(QStringLiteral("models/clean-up.gguf"))), -1, {}};
    return runProgram(argc, argv, std::move(configuration));
}
