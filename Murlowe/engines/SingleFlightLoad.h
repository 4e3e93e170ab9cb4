#pragma once

#include <functional>
#include <future>
#include <mutex>

// A model handle loaded at most once at a time: callers that arrive during a load wait for it and
// get its handle or its failure; only the caller that started the load stores the handle. A failure
// is forgotten, so the next call loads again. `Handle` is a pointer or a shared pointer.
template <typename Handle> class SingleFlightLoad {
public:
    Handle get(const std::function<Handle()>& load)
    {
        std::shared_future<Handle> running;
        std::promise<Handle> promise;
        bool isLoader = false;
        {
            std::lock_guard lock(m_lock);
            if (m_handle)
                return m_handle;
            if (!m_loading.valid()) {
                m_loading = promise.get_future().share();
                isLoader = true;
            }
            running = m_loading;
        }
        if (isLoader) {
            try {
                Handle loaded = load();
                {
                    std::lock_guard lock(m_lock);
                    m_handle = loaded;
                    m_loading = {};
                }
                promise.set_value(loaded);
            } catch (...) {
                {
                    std::lock_guard lock(m_lock);
                    m_loading = {};
                }
                promise.set_exception(std::current_exception());
            }
        }
        return running.get();
    }

    // Forgets the stored handle (a load under way still stores its own) and returns it.
    Handle take()
    {
        std::lock_guard lock(m_lock);
        Handle taken = m_handle;
        m_handle = {};
        return taken;
    }

private:
    std::mutex m_lock;
    Handle m_handle{};
    std::shared_future<Handle> m_loading;
};
