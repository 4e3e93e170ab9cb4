#pragma once

#include <QtGlobal>
#include <atomic>
#include <typeinfo>

// The one instance of T that the composition root built, for the code that reaches it through
// T::shared(). The root holds a registration for exactly as long as the instance lives; nothing
// is ever built here, so asking outside that time is a fault in the wiring. Some instances are read
// from other threads (the texts), hence the atomic.
template <typename T> class SharedInstance {
public:
    explicit SharedInstance(T& instance) : m_previous(s_current.exchange(&instance)) {}
    ~SharedInstance() { s_current.store(m_previous); }
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    static T& get()
    {
        T* const current = s_current.load();
        if (current == nullptr)
            qFatal("%s::shared() asked for before the application built it", typeid(T).name());
        return *current;
    }
    // The registered instance, or null where the application built none (tests, tools).
    static T* find() { return s_current.load(); }

private:
    T* m_previous;
    static inline std::atomic<T*> s_current{nullptr};
};
