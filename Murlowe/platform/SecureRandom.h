#pragma once

#include <QByteArray>
#include <optional>

// Bytes from the kernel's cryptographically secure generator.
namespace SecureRandom {

// `count` random bytes, or nothing when the kernel could not supply them all; never weaker bytes.
std::optional<QByteArray> bytes(int count);

} // namespace SecureRandom
