// The linear stage's byte stream into its link's line assembly and the driver's line parser.
// Invariants: the sanitizers', and no line longer than the assembler's cap.

#include "fuzzcheck.h"

#include "link/lineassembler.h"
#include "stage/slidorpro.h"

#include <QCoreApplication>

#include <cstdint>

using namespace orbane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ensureApplication();
    stage::TSLIDORPRO driver;
    link::LineAssembler lines(4096);
    const auto got = lines.feed(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    for (const link::LineAssembler::Line &line : got) {
        FUZZ_CHECK(line.text.size() <= 4096 + 8 || line.cut);
        if (!line.cut)
            driver.ParseString(line.text);
    }
    FUZZ_CHECK(lines.partial().size() <= 4096 + 8);
    driver.ParseString(lines.partial());
    return 0;
}
