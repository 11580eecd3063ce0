#pragma once

// Identity and status commands of the simulated firmware: banner ("I"), memory info ("i"), battery,
// tilt, display and screen dump, LED pulse powers, LED switching, test mode, the user configuration
// listing ("KA"), the function bits ("Kf", "KF") and the stored texts ("KL 0").

#include "commandtable.h"

#include <array>

namespace orbane::sim {

class CommandContext;

class IdentityCommands {
public:
    explicit IdentityCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

    // The display shows a fixed test pattern instead of the live screen: pixel (column, row), counted
    // from the top left, is black where (column + 2 * row) mod 9 == 0.
    void setTestPattern(bool on) { m_testPattern = on; }
    // The next screen dump stops after `rows` rows: no further row, no "ENDSCREEN".
    void cutNextDump(int rows) { m_cutAfter = rows; }

private:
    Script identification(const QByteArray &);
    Script memoryInfo(const QByteArray &);
    Script battery(const QByteArray &);
    Script tilt(const QByteArray &);
    Script display(const QByteArray &);
    Script screenDump(const QByteArray &);
    void liveScreen(std::array<std::array<bool, 200>, 96> &px);
    Script pulsePowers(const QByteArray &);
    Script led(const QByteArray &command);
    Script testMode(const QByteArray &command);
    Script configListing(const QByteArray &);
    Script functions(const QByteArray &);
    Script setFunctions(const QByteArray &command);
    Script text(const QByteArray &command);

    CommandContext &m_ctx;
    bool m_testPattern = false;
    int m_cutAfter = -1;
};

} // namespace orbane::sim
