#pragma once

#include <utility>

// Dictation traces. Recognised text and model answers must not reach any log, so the message is
// taken unbuilt and dropped.
namespace DiagLog {

template <typename MessageBuilder> inline void dictation(MessageBuilder&&) {}

} // namespace DiagLog
