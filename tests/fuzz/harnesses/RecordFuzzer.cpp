/*
 * Feeds arbitrary JSON to the decoders of stored and received records. Types that can be compared
 * must decode, encode and decode again to an equal value; users and accounts must only stay
 * readable, and the remaining decoders must only survive. Input that is not a JSON object or array
 * reaches no decoder.
 */
#include "Murlowe/account/User.h"
#include "Murlowe/base/AuthProvider.h"
#include "Murlowe/base/AuthResult.h"
#include "Murlowe/base/ConfigData.h"
#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/base/HistoryEntry.h"
#include "Murlowe/base/Me.h"
#include "Murlowe/glossary/GlossaryOp.h"
#include "tests/fuzz/harnesses/FuzzCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// What a decoder accepts, it writes back so that it reads the same again.
template <typename Record, typename Decode> void checkRoundTrip(const QJsonValue& value, Decode decode)
{
    // A refused value is a valid outcome and ends the check.
    const std::optional<Record> first = decode(value);
    if (!first)
        return;
    // Records are compared, not JSON text, so the encoder may write a different form from the one
    // it read.
    const std::optional<Record> again = decode(QJsonValue(first->toJson()));
    MURLOWE_FUZZ_CHECK(again && *again == *first);
}

void decodeAll(const QJsonValue& value)
{
    checkRoundTrip<GlossaryEntry>(value, [](const QJsonValue& v) { return GlossaryEntry::fromJson(v); });
    checkRoundTrip<ConfigData>(value, [](const QJsonValue& v) { return ConfigData::fromJson(v); });
    checkRoundTrip<GlossaryOp>(value, [](const QJsonValue& v) { return GlossaryOp::fromJson(v); });
    // A value that is not an object becomes an empty one here, so this decoder also sees records
    // with every field missing.
    checkRoundTrip<HistoryEntry>(value,
                                 [](const QJsonValue& v) { return HistoryEntry::fromJson(v.toObject()); });
    // Each record is written back with the coding it was read with, since dates differ between the
    // two.
    for (const DateCoding coding : {DateCoding::Iso8601, DateCoding::ReferenceSeconds}) {
        const auto user = User::fromJson(value, coding);
        if (user)
            MURLOWE_FUZZ_CHECK(User::fromJson(QJsonValue(user->toJson(coding)), coding).has_value());
        const auto me = Me::fromJson(value, coding);
        if (me)
            MURLOWE_FUZZ_CHECK(Me::fromJson(QJsonValue(me->toJson(coding)), coding).has_value());
        AuthResult::fromJson(value, coding);
    }
    decodeAuthProvider(value);
}

} // namespace

// One JSON document; its top value and, for arrays, each element go through every decoder the
// stores and the service's answers use.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are not copied, which works because the document is used only within this call.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (document.isObject()) {
        decodeAll(document.object());
    } else if (document.isArray()) {
        for (const QJsonValue& element : document.array())
            decodeAll(element);
    }
    return 0;
}
