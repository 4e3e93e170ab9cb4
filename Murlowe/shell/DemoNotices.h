#pragma once

class LaunchArguments;
class ToastCenter;

// "--demo-toast=error|info|success": one notice of that kind, to look at how notices are drawn.
class DemoNotices {
public:
    DemoNotices(const LaunchArguments& arguments, ToastCenter& toasts);

    // Shows the notice the launch asked for, if any.
    void show();

private:
    const LaunchArguments& m_arguments;
    ToastCenter& m_toasts;
};
