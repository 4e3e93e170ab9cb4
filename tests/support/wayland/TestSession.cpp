/*
 * Decides from environment variables alone whether the process is in the session, and prefers a
 * recorded reason for its absence to its own check of the desktop's name and WAYLAND_DISPLAY.
 */
#include "tests/support/wayland/TestSession.h"

QString TestSession::missing() const
{
    const QString prefix = QStringLiteral("no %1 session").arg(QLatin1String(shownAs));
    // An option "sway" is looked up as MURLOWE_TEST_NO_SWAY.
    const QString notStarted =
        qEnvironmentVariable(("MURLOWE_TEST_NO_" + QByteArray(option).toUpper()).constData());
    if (!notStarted.isEmpty())
        return prefix + QStringLiteral(": ") + notStarted;
    if ((*currentDesktop != '\0' &&
         qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QLatin1String(currentDesktop)) ||
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return prefix + QStringLiteral(" (run it through tools/test-env --%1)").arg(QLatin1String(option));
    return {};
}
