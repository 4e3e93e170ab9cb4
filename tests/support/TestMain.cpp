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
// The leaks suppressed below are named by frames deep inside libraries built without frame pointers,
// which only the slow unwinder reaches.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Leaks inside the libraries, each on a path our code cannot finish for them.
extern "C" const char* __lsan_default_suppressions()
{
    return
        // onnxruntime keeps the CPU description it reads for its first session until the process ends.
        "leak:cpuinfo_x86_linux_init\n"
        // GDBus hands a proxy's signal data back on the throwaway main context of libsecret's
        // blocking call, which never runs again; our code unrefs the service, collections and items.
        "leak:secret_service_get_sync\n"
        "leak:secret_collection_new_for_dbus_path_sync\n"
        "leak:secret_item_new_for_dbus_path_sync\n";
}
#endif
