/*
 * Looks up a localized text for each failure code; a value outside the enumeration falls through
 * the switch and gives an empty string.
 */
#include "Murlowe/correction/PostProcessingError.h"

#include "Murlowe/base/Localization.h"

QString PostProcessingError::localizedDescription() const
{
    switch (code) {
    case Code::notImplemented:
        return L(u"postprocessing.error.not_implemented"_qs);
    case Code::modelNotReady:
        return L(u"postprocessing.error.model_not_ready"_qs);
    case Code::timedOut:
        return L(u"postprocessing.error.timed_out"_qs);
    case Code::emptyResult:
        return L(u"postprocessing.error.empty_result"_qs);
    }
    return {};
}
