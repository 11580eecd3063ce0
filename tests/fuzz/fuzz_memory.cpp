// One memory record line ("MD…") into the record decoder. Invariants: no sample beyond the record's
// 300, every sample a 12-bit value, the mark's high word the one given.

#include "fuzzcheck.h"

#include "acquisition/memoryreader.h"
#include "records/devicerecords.h"

#include <QString>

#include <cstdint>

using namespace orbane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString line = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TMessung m;
    int samples = -1;
    const bool record = acquisition::MemoryReader::decodeRecord(line, 0x12340000u, m, &samples);
    if (!record)
        return 0;
    FUZZ_CHECK(samples >= 0 && samples <= 300 && samples % 2 == 0);
    for (int k = 0; k < samples; ++k)
        FUZZ_CHECK(m.Spektrum[k] >= 0 && m.Spektrum[k] <= 4095);
    FUZZ_CHECK((m.Marke & 0xFFFF0000u) == 0x12340000u);
    return 0;
}
