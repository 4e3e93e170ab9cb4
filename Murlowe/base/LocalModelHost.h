#pragma once

// What the settings ask of the local language model when smart post-processing is switched.
// Called on a background thread; the host serialises its own work.
class LocalModelHost {
public:
    virtual ~LocalModelHost() = default;

    // Starts the model's download and load unless it is ready or already loading.
    virtual void prepare() = 0;
    // Cancels a load, releases the model and deletes its download folder.
    virtual void disableAndPurge() = 0;
};
