#pragma once

// What the session needs of its service client beyond the service's operations: at sign-out the
// client forgets its access token, and a token refresh still under way is not allowed to bring
// tokens back.
class ClientSessionControl {
public:
    virtual ~ClientSessionControl() = default;
    virtual void endSession() = 0;
};
