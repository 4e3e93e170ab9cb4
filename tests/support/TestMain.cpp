#include <gmock/gmock.h>

#ifdef MURLOWE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char* argv[])
{
    // Unit tests never need a display; the others use the X server of tools/test-env when present.
    const bool unit =
        qEnvironmentVariable("MURLOWE_TEST_LABEL", QStringLiteral("unit")) == QStringLiteral("unit");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && (unit || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication application(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

#if defined(__SANITIZE_ADDRESS__)
// onnxruntime keeps the CPU description it reads for its first session until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:cpuinfo_x86_linux_init\n";
}
#endif
