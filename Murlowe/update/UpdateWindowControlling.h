#pragma once

#include <functional>
#include <memory>

class UpdateFlowModel;

// The update window as the controller sees it: shown in front when a flow needs the user, hidden
// when it no longer does. The window itself shows the flow model's phases.
class UpdateWindowControlling {
public:
    virtual ~UpdateWindowControlling() = default;

    virtual void present() = 0;
    virtual void dismiss() = 0;

    using Factory = std::function<std::unique_ptr<UpdateWindowControlling>(UpdateFlowModel& model)>;
};
