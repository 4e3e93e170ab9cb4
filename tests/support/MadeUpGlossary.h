#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>

// A user's glossary of pronounceable made-up terms, the same on every run: Latin terms (every
// fourth of two words) with two Cyrillic spellings each as variants.
namespace MadeUpGlossary {
QList<GlossaryEntry> entries(int size);
} // namespace MadeUpGlossary
