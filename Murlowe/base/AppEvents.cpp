#include "Murlowe/base/AppEvents.h"

AppEvents& AppEvents::shared()
{
    static AppEvents* const events = new AppEvents();
    return *events;
}
