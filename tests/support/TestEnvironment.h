#pragma once

#include <QString>

namespace TestEnvironment {

// Where generated fixtures (tiny models, speech) are kept between runs: MURLOWE_TEST_CACHE,
// else a folder under the build tree. Created on first use.
QString fixtureCache();

// Why this machine cannot run a test that needs the X server of tools/test-env, or empty.
QString missingDisplay();

// The pipe that feeds the virtual microphone of tools/test-env, or empty outside it.
QString microphonePipe();

} // namespace TestEnvironment

#define MURLOWE_REQUIRE(reason)                                                                              \
    do {                                                                                                     \
        const QString murloweWhy = (reason);                                                                 \
        if (!murloweWhy.isEmpty())                                                                           \
            GTEST_SKIP() << murloweWhy.toStdString();                                                        \
    } while (false)
