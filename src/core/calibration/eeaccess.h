#pragma once

// Single-value EEPROM access of the calibration procedures: byte, word and long reads and writes and
// the four-long read, each one command with its own wait (1000 ms). A read that does not come, is
// refused ("EE_ERR") or does not hold its digits gives no value; the result says which, and an
// operator's stop or a lost port is reported as such, so a caller never takes a stale reply line.

#include "link/devicelink.h"
#include "result.h"

#include <QString>

#include <array>
#include <cstdint>

namespace orbane::calibration {

// The access width in bytes.
enum class Access { Byte = 1, Word = 2, Long = 4 };

constexpr int kAccessTimeoutMs = 1000;

// True when value fits the access width (0..255, 0..65535, 0..0xFFFFFFFF).
bool fitsWidth(Access a, std::int64_t value);

// One read; *value is set only on success. item names the value in the failure.
Result readValue(link::TRSFrm &link, Access a, std::uint32_t address, std::uint32_t *value, const QString &item);
// One write; a value that does not fit the width is refused before anything is sent. timeoutMs: the
// wait for its confirmation (longer for the slow table regions).
Result writeValue(link::TRSFrm &link, Access a, std::uint32_t address, std::int64_t value, const QString &item,
                  int timeoutMs = kAccessTimeoutMs);
// "Er": the four longs at address .. address + 15.
Result readFourLongs(link::TRSFrm &link, std::uint32_t address, std::array<std::uint32_t, 4> *values,
                     const QString &item);
// A command (not framed) and its confirmation text; a failure names item.
Result sendConfirmed(link::TRSFrm &link, const QByteArray &command, const QString &confirm, int timeoutMs,
                     const QString &item);

} // namespace orbane::calibration
