#pragma once

#include "Murlowe/base/LocalizationCenter.h"

#include <QObject>
#include <utility>

// Runs `retext` (a slot of `owner`, or a function) each time the interface language changes, for
// as long as `owner` lives: the one way a view or window looks its texts up again.
template <typename Owner, typename Retext> QMetaObject::Connection followLanguage(Owner* owner, Retext retext)
{
    return QObject::connect(&LocalizationCenter::shared(), &LocalizationCenter::languageChanged, owner,
                            std::move(retext));
}
