#pragma once

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/platform/ModelArchive.h"

#include <QString>

// How a downloaded model reaches its place on disk: staged beside it under names of our own,
// checked, then moved in one step. Every function fails with FailureOf<ModelDownloaderError>.
namespace ModelPlacement {

// A fresh name for a partial download; only names of ours are ever cleared away as leftovers.
QString partName();

// What a run that was killed may have left: staged downloads and unpacked folders in the data
// directory, below "Models" and in the folders directly under either (where fetched files are
// staged beside their target), and the downloads of earlier builds in the temporary folder.
void removeLeftovers(const ModelLocations& locations);

void makeFolder(const QString& path);

// Puts `source` at `target` in one step, replacing what is there; a copy first when the two
// lie on different file systems, so a reader never sees a missing or half-written target.
void placeFile(const QString& source, const QString& target);

// Each takes the downloaded `archive` or file, checks that the model is whole and places it
// where `locations` say.
void unpackMultilingual(const ModelLocations& locations, const QString& archive,
                        const ModelArchive::Limits& limits);
void unpackRussian(const ModelLocations& locations, const QString& archive,
                   const ModelArchive::Limits& limits);
void placeMultilingualFile(const ModelLocations& locations, const QString& downloaded);
void placeWhisperCpp(const ModelLocations& locations, const QString& downloaded);

} // namespace ModelPlacement
