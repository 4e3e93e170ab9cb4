#pragma once

class QThreadPool;

// The pool the engines' operations run on. Apart from the global pool: loads and decodes block
// their threads for seconds, and waiting on a shared load must never starve other work.
namespace EngineExecutor {

QThreadPool* pool();

} // namespace EngineExecutor
