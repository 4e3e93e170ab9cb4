/*
 * Turns a tab of the sign-in screen into its texts: each function picks one of two localization
 * keys and looks it up anew, so nothing is cached.
 */
#include "Murlowe/account_screens/AuthMode.h"

#include "Murlowe/base/Localization.h"

namespace {

QString byMode(AuthMode mode, const char* login, const char* registerKey)
{
    return L(QString::fromLatin1(mode == AuthMode::Login ? login : registerKey));
}

} // namespace

namespace AuthModeText {

// The order matters: AuthView builds its tab buttons from this list and later matches them to it
// by index.
QList<AuthMode> allCases()
{
    return {AuthMode::Login, AuthMode::Register};
}

QString title(AuthMode mode)
{
    return byMode(mode, "auth.title.login", "auth.title.register");
}

QString subtitle(AuthMode mode)
{
    return byMode(mode, "auth.subtitle.login", "auth.subtitle.register");
}

QString primaryEmailTitle(AuthMode mode)
{
    return byMode(mode, "auth.action.login", "auth.action.register");
}

QString emailButtonTitle(AuthMode mode)
{
    return byMode(mode, "auth.provider.email", "auth.provider.email.register");
}

QString tabLabel(AuthMode mode)
{
    return byMode(mode, "auth.tab.login", "auth.tab.register");
}

} // namespace AuthModeText
