#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A scripted run of saves against one of the app's stores, shared by the process that saves in a
// loop and the test that kills it: step n is always the same change, so the state after n steps
// is known and what a load finds can be compared with it.
namespace StoreScript {

// `desktop` is the files the program writes for the desktop: its autostart entry, its menu entry
// and icon, and its handler lines in the shared MIME-apps list.
enum class Store { config, user, history, glossary, desktop };

struct Named {
    const char* name;
    Store store;
};
const QList<Named>& stores();

// Holds the live store, loaded the way the app loads it, and applies steps to it.
class Saver {
public:
    explicit Saver(Store store);
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    // Step n (from 1) makes one change and saves it before returning.
    void step(int n);

private:
    struct Live;
    Store m_store;
    std::unique_ptr<Live> m_live;
};

// What the store holds after n steps, written as describe() writes a loaded store.
QString expected(Store store, int n);

// The store as the app loads it after a crash, written out for comparison.
QString loaded(Store store);

// Problems with the glossary's queue after a load: a term made here without a queued change, or
// a queue that, sent to an empty service, would not give what the store holds.
QStringList glossaryQueueProblems();

// Files in the stores' folder that none of the stores owns, and beside the desktop files any that
// are not one of them.
QStringList strayFiles();

} // namespace StoreScript
