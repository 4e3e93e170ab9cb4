/*
 * Turns the demo value among the launch arguments into at most one toast with an existing
 * localised text; an absent or unknown value shows nothing. Both references are kept, so the
 * arguments and the toast center must outlive this object.
 */
#include "Murlowe/shell/DemoNotices.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/shell/LaunchArguments.h"

DemoNotices::DemoNotices(const LaunchArguments& arguments, ToastCenter& toasts)
    : m_arguments(arguments), m_toasts(toasts)
{
}

void DemoNotices::show()
{
    const auto value = m_arguments.demoToast();
    if (!value)
        return;
    if (*value == QLatin1String("error"))
        m_toasts.showError(L(QStringLiteral("error.network")), 30);
    else if (*value == QLatin1String("info"))
        m_toasts.showInfo(L(QStringLiteral("error.rate_limit")), 30);
    else if (*value == QLatin1String("success"))
        m_toasts.showSuccess(L(QStringLiteral("email_confirmation.confirmed_toast")), 30);
}
