#include "Murlowe/app/Program.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SecretStore.h"

#include <QDBusConnection>
#include <QTextStream>
#include <QUrl>

// The program as built, except that every model comes from the server named in
// MURLOWE_TEST_MODEL_SERVER under the model server's keys, unpinned, so tests can serve generated
// models on loopback. With MURLOWE_TEST_UPDATE_FEED it also updates from that feed, checking
// archives with MURLOWE_TEST_UPDATE_KEY, as build MURLOWE_TEST_BUILD_NUMBER of the installation in
// MURLOWE_TEST_INSTALL_ROOT. With MURLOWE_TEST_PASTE_THROUGH_PORTAL it pastes through the desktop
// portal on the session bus even where the compositor offers a virtual keyboard, as on a desktop
// that offers none (GNOME, KDE).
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
    if (const QUrl feed(qEnvironmentVariable("MURLOWE_TEST_UPDATE_FEED"));
        feed.isValid() && !feed.isRelative()) {
        configuration.updates.feedUrl = feed;
        configuration.updates.publicKey = qEnvironmentVariable("MURLOWE_TEST_UPDATE_KEY");
        configuration.updates.currentBuild = qEnvironmentVariableIntValue("MURLOWE_TEST_BUILD_NUMBER");
        configuration.updates.installLayout =
            InstallLayout{qEnvironmentVariable("MURLOWE_TEST_INSTALL_ROOT"), QStringLiteral("bin/murlowe")};
    }
    if (qEnvironmentVariableIsSet("MURLOWE_TEST_PASTE_THROUGH_PORTAL")) {
        configuration.keys = [](OwnKeyEvents& ownKeys) {
            return KeyInjector::createPortal(QDBusConnection::sessionBus(), SecretStore::system(), ownKeys,
                                             KeyRepeatHold::none());
        };
    }
    return runProgram(argc, argv, std::move(configuration));
}
