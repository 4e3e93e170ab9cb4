/*
 * Turns each failure code into localized text through a key lookup. Only a failed download passes
 * its detail along to the lookup, and a value outside the enumeration falls through to an empty
 * string.
 */
#include "Murlowe/correction/LocalModelError.h"

#include "Murlowe/base/Localization.h"

QString LocalModelError::localizedDescription() const
{
    switch (code) {
    case Code::downloadFailed:
        return L(u"llm.error.download_failed"_qs, detail);
    case Code::checksumMissing:
        return L(u"llm.error.checksum_missing"_qs);
    case Code::checksumMismatch:
        return L(u"llm.error.checksum_mismatch"_qs);
    case Code::loadFailed:
        return L(u"llm.error.load_failed"_qs);
    case Code::promptTooLong:
        return L(u"llm.error.prompt_too_long"_qs);
    case Code::generationFailed:
        return L(u"llm.error.generation_failed"_qs);
    case Code::cancelled:
        return L(u"llm.error.cancelled"_qs);
    }
    return {};
}
