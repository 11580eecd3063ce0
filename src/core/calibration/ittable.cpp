/*
 * Reads and changes 4-bit integration-time steps that sit four to a long in the EEPROM, keeping
 * the image rows and the chart curve in line with what was read. The pure helpers find a pixel's
 * long and its byte; the procedures transfer whole longs and use `setLong` to spread them over
 * four rows. Changing one step is therefore a read, a replacement of one byte and a write of the
 * long.
 */
#include "calibration/ittable.h"

#include "acquisition/spectralreader.h"
#include "analysis/numeric.h"
#include "calibration/eeaccess.h"

#include <QRegularExpression>

#include <cmath>

namespace orbane::calibration {

// The integer division groups pixels by four: pixel 6 gives long 1 at 0x726B4, and the last pixel,
// 287, gives long 71 at 0x727CC.
std::uint32_t itLongAddress(int pixel) {
    return kWhiteITTable + 4u * static_cast<std::uint32_t>(pixel / 4);
}

// Pixel 6 is byte 2 of its long, so 0x05040302 is shifted by 16 bits and masked to step 4.
int itStep(std::uint32_t longValue, int pixel) {
    return static_cast<int>((longValue >> (8 * (pixel % 4))) & 0x0F);
}

// Clears the pixel's whole byte and leaves the other three as they are: step 9 for pixel 6 turns
// 0x05040302 into 0x05090302. The mask would turn step 16 into 0, so callers check the range
// first.
std::uint32_t withITStep(std::uint32_t longValue, int pixel, int step) {
    const int shift = 8 * (pixel % 4);
    return (longValue & ~(0xFFu << shift)) | ((static_cast<std::uint32_t>(step) & 0x0Fu) << shift);
}

std::optional<int> itStepValue(const QString &text, QString *why) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+([.,]\\d*)?\\s*$"));
    if (!number.match(text).hasMatch()) {
        *why = QStringLiteral("\"%1\" is not a number").arg(text);
        return std::nullopt;
    }
    // The limit applies to the rounded number: 15.4 becomes 15, while 15.5 becomes 16 and is
    // refused.
    const double v = std::round(analysis::GetVal(text));
    if (v < 0 || v > kMaxITStep) {
        *why = QStringLiteral("%1 is not an integration-time step (0..15)").arg(text.trimmed());
        return std::nullopt;
    }
    return static_cast<int>(v);
}

namespace {

bool validPixel(int pixel) {
    return pixel >= 0 && pixel < kWhiteITPixels;
}

Result noPixel(int pixel) {
    return Result::failure(QStringLiteral("no pixel %1 (0..%2)").arg(pixel).arg(kWhiteITPixels - 1));
}

// The four pixels of long m, or all four marked not read.
void setLong(EepromImage &image, int m, std::optional<std::uint32_t> value) {
    auto &rows = image.rows(ImageArea::WhiteIT);
    for (int k = 0; k < 4; ++k) {
        const int p = 4 * m + k;
        rows[static_cast<size_t>(p)].value =
            value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(itStep(*value, p))) : std::nullopt;
    }
}

} // namespace

Result readITTable(CalibrationRun &run, EepromImage &image) {
    return run.run(QStringLiteral("CheckIT"), [&](session::Procedure &p) {
        ChartModel &chart = run.session().RSChart;
        const int it = acquisition::SpectralReader::ITSERIES(chart);
        // The curve is emptied first, so it holds just the points of this run, with gaps where a
        // long failed.
        chart.clearSeries(it);
        Result all;
        int silent = 0;
        for (int m = 0; m < kWhiteITLongs; ++m) {
            p.setStatus(QStringLiteral("CheckIT %1").arg(4 * m));
            std::uint32_t v = 0;
            const Result r =
                readValue(run.link(), Access::Long, itLongAddress(4 * m), &v, QStringLiteral("WIT %1").arg(4 * m));
            setLong(image, m, r ? std::optional<std::uint32_t>(v) : std::nullopt);
            if (r) {
                silent = 0;
                for (int k = 0; k < 4; ++k)
                    chart.addPoint(it, 4 * m + k, itStep(v, 4 * m + k));
            }
            p.setProgress(m + 1, kWhiteITLongs);
            all.add(r);
            if (r.stopped || p.stopRequested() || (!r && !run.link().isOpen()))
                break;
            // Only failures whose text starts with "no " are counted, and only a successful read
            // sets the count back to 0; other failures leave it as it is. Stops and a closed port
            // are handled above, so they do not get this added text.
            if (!r && r.error.startsWith(QLatin1String("no ")) && ++silent >= 5) {
                all.error += QStringLiteral(" (the instrument does not answer)");
                break;
            }
        }
        chart.flush();
        return all;
    });
}

// A successful read refreshes all four pixels of the long, not just the one asked for. A failed
// read marks only that pixel as not read and leaves *step untouched.
Result readITStep(CalibrationRun &run, EepromImage &image, int pixel, int *step) {
    if (!validPixel(pixel))
        return noPixel(pixel);
    return run.run(QStringLiteral("Read IT"), [&](session::Procedure &) {
        std::uint32_t v = 0;
        const Result r =
            readValue(run.link(), Access::Long, itLongAddress(pixel), &v, QStringLiteral("WIT %1").arg(pixel));
        if (r) {
            setLong(image, pixel / 4, v);
            *step = itStep(v, pixel);
        } else {
            image.rows(ImageArea::WhiteIT)[static_cast<size_t>(pixel)].value.reset();
        }
        return r;
    });
}

Result writeITStep(CalibrationRun &run, EepromImage &image, int pixel, int step) {
    if (!validPixel(pixel))
        return noPixel(pixel);
    if (step < 0 || step > kMaxITStep)
        return Result::failure(QStringLiteral("%1 is not an integration-time step (0..15)").arg(step));
    return run.run(QStringLiteral("WriteIT"), [&](session::Procedure &) {
        const std::uint32_t address = itLongAddress(pixel);
        const QString item = QStringLiteral("WIT %1").arg(pixel);
        std::uint32_t v = 0;
        const Result r = readValue(run.link(), Access::Long, address, &v, item);
        if (!r) {
            image.rows(ImageArea::WhiteIT)[static_cast<size_t>(pixel)].value.reset();
            return r;
        }
        const std::uint32_t written = withITStep(v, pixel, step);
        const Result w = writeValue(run.link(), Access::Long, address, written, item);
        // A write that was not confirmed may or may not have landed: the pixel is then shown as not read.
        setLong(image, pixel / 4, w ? written : v);
        if (!w)
            image.rows(ImageArea::WhiteIT)[static_cast<size_t>(pixel)].value.reset();
        return w;
    });
}

} // namespace orbane::calibration
