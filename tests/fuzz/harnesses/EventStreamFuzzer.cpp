#include "Murlowe/account/EventStreamLineReader.h"
#include "tests/fuzz/harnesses/FuzzCheck.h"

// The first byte picks where the rest is cut into reads, so line ends split across reads are
// reached too. No line handed on is longer than the limit, none holds a line end, and after an
// overflow nothing more comes out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 64;
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    EventStreamLineReader reader;
    for (qsizetype at = 0; at < body.size(); at += step) {
        const bool overflowedBefore = reader.hasOverflowed();
        const QList<QByteArray> lines = reader.feed(body.mid(at, step));
        MURLOWE_FUZZ_CHECK(!overflowedBefore || lines.isEmpty());
        for (const QByteArray& line : lines) {
            MURLOWE_FUZZ_CHECK(line.size() <= EventStreamLineReader::kMaxLineBytes);
            MURLOWE_FUZZ_CHECK(!line.contains('\n') && !line.contains('\r'));
            if (const auto type = EventStreamLineReader::eventType(line))
                MURLOWE_FUZZ_CHECK(line.startsWith("data:"));
        }
    }
    if (const auto last = reader.finish())
        EventStreamLineReader::eventType(*last);
    return 0;
}
