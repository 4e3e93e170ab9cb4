#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// How a generated model file is broken for load-failure tests.
enum class ModelDamage {
    BadMagic,  // a full-length file whose first four bytes are not the format's magic
    Truncated, // cut inside the tensor data, so the file ends before its last tensor
};

// Storage shared by the generated model fixtures.
namespace GeneratedModelFile {

// Writes `bytes` atomically (parallel test processes never see half a file); false when
// `bytes` is empty or the file cannot be written.
bool save(const QString& filePath, const QByteArray& bytes);

// `name` in TestEnvironment::fixtureCache(), written from `bytes()` when absent; empty on failure.
QString cached(const QString& name, const std::function<QByteArray()>& bytes);

// `bytes` with `damage` done: the magic overwritten, or everything from `cutAt` on dropped.
QByteArray damaged(const QByteArray& bytes, ModelDamage damage, qsizetype cutAt);

} // namespace GeneratedModelFile
