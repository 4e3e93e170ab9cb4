#pragma once

// What the main window shows: the first-run flow until onboarding is finished, then the signed-in
// main container, else the sign-in screen.
enum class RootScreen { onboarding, mainContainer, signIn };

inline RootScreen rootScreen(bool hasFinishedOnboarding, bool isSignedIn)
{
    if (!hasFinishedOnboarding)
        return RootScreen::onboarding;
    return isSignedIn ? RootScreen::mainContainer : RootScreen::signIn;
}
