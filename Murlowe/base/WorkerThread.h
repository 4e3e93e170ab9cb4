#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <exception>
#include <memory>
#include <utility>

// A worker object on a thread of its own. The worker is made on that thread and destroyed there
// before the thread stops, so whatever it creates (sockets, timers, children) lives and dies there
// too. Work posted to it runs on that thread, in the order it was posted.
template <typename Worker> class WorkerThread {
public:
    template <typename Make> WorkerThread(const QString& name, Make make)
    {
        m_thread.setObjectName(name);
        m_context->moveToThread(&m_thread);
        m_thread.start();
        run([&] { m_worker = make(); });
    }

    ~WorkerThread()
    {
        run([this] { m_worker.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Only on the worker's thread.
    Worker& worker() { return *m_worker; }
    // Lives on the worker's thread: the context for connections and continuations that must run there.
    QObject* context() const { return m_context.get(); }
    bool isCurrent() const { return QThread::currentThread() == &m_thread; }

    // Runs `work` there later; it gets the worker.
    template <typename Work> void post(Work work)
    {
        QMetaObject::invokeMethod(
            m_context.get(), [this, work = std::move(work)]() mutable { work(*m_worker); },
            Qt::QueuedConnection);
    }

    // Runs `work` there and waits for it (at once when already there); what it throws is thrown here.
    template <typename Work> void run(Work&& work)
    {
        if (isCurrent()) {
            work();
            return;
        }
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            m_context.get(),
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    QThread m_thread;
    // Destroyed after the thread has stopped, which Qt allows for an object without a running loop.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::unique_ptr<Worker> m_worker;
};
