#pragma once

#include <QList>
#include <QString>

// The sign-in screen's tab: sign in to an existing account or sign up for a new one.
enum class AuthMode { Login, Register };

namespace AuthModeText {

QList<AuthMode> allCases();
// Each looked up in the current interface language.
QString title(AuthMode mode);
QString subtitle(AuthMode mode);
QString primaryEmailTitle(AuthMode mode);
QString emailButtonTitle(AuthMode mode);
QString tabLabel(AuthMode mode);

} // namespace AuthModeText
