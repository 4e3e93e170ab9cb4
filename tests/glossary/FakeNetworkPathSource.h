#pragma once

#include "Murlowe/platform/NetworkPathSource.h"

// A network path the test switches by hand.
class FakeNetworkPathSource final : public NetworkPathSource {
public:
    void start() override { ++starts; }
    void report(bool satisfied) { emit pathUpdated(satisfied); }

    int starts = 0;
};
