#pragma once

#include <QtGlobal>
#include <typeinfo>
#include <utility>

// The one instance of T that the composition root built, for the code that reaches it through
// T::shared(). The root holds a registration for exactly as long as the instance lives; nothing
// is ever built here, so asking outside that time is a fault in the wiring.
template <typename T> class SharedInstance {
public:
    explicit SharedInstance(T& instance) : m_previous(std::exchange(s_current, &instance)) {}
    ~SharedInstance() { s_current = m_previous; }
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    static T& get()
    {
        if (s_current == nullptr)
            qFatal("%s::shared() asked for before the application built it", typeid(T).name());
        return *s_current;
    }
    // The registered instance, or null where the application built none (tests, tools).
    static T* find() { return s_current; }

private:
    T* m_previous;
    static inline T* s_current = nullptr;
};
