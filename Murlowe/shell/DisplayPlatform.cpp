/*
 * Reads the environment and arguments into a plain Session, from which the other two functions
 * work without looking at the process again. Qt settles its platform when the application object
 * is constructed, so preferred() is of use only before that, while logLine() takes the name of the
 * platform that runs.
 */
#include "Murlowe/shell/DisplayPlatform.h"

#include "Murlowe/platform/Permissions.h"

DisplayPlatform::Session DisplayPlatform::current(const QStringList& arguments)
{
    // A variable set to an empty string counts as unset.
    return {
        .wayland = Permissions::isWaylandSession(),
        .xDisplay = !qEnvironmentVariableIsEmpty("DISPLAY"),
        .chosenByUser = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                        arguments.contains(QLatin1String("-platform")) ||
                        arguments.contains(QLatin1String("--platform")),
    };
}

QString DisplayPlatform::preferred(const Session& session)
{
    // Native Wayland stays the way out where the X server turns the program away.
    if (session.wayland && session.xDisplay && !session.chosenByUser)
        return QStringLiteral("xcb;wayland");
    return {};
}

QString DisplayPlatform::logLine(const QString& platformName, const Session& session)
{
    QString why;
    // The user's choice is tested first, as it explains the platform whatever the session is.
    // Without one, a Wayland session on "xcb" is logged as going through XWayland.
    if (session.chosenByUser)
        why = QStringLiteral("as the user chose");
    else if (session.wayland && platformName == QLatin1String("xcb"))
        why = QStringLiteral("Wayland session, through XWayland");
    else if (session.wayland)
        why = QStringLiteral("Wayland session");
    else
        why = QStringLiteral("X11 session");
    return QStringLiteral("Murlowe: display platform %1 (%2)").arg(platformName, why);
}
