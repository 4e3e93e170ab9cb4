#pragma once

#include "Murlowe/update/UpdateItem.h"

// Hears the outcome of every check, the background probe's included. Main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidFindValidUpdate(const UpdateItem& item) = 0;
    virtual void updaterDidNotFindUpdate() = 0;
};
