#pragma once

// Identity and status commands of the simulated firmware: banner ("I"), memory info ("i"), battery,
// tilt, display and screen dump, LED pulse powers, LED switching, test mode, the user configuration
// listing ("KA"), the function bits ("Kf", "KF") and the stored texts ("KL 0").

#include "commandtable.h"

namespace orbane::sim {

class CommandContext;

class IdentityCommands {
public:
    explicit IdentityCommands(CommandContext &ctx) : m_ctx(ctx) {}
    void addTo(CommandTable &table);

private:
    Script identification(const QByteArray &);
    Script memoryInfo(const QByteArray &);
    Script battery(const QByteArray &);
    Script tilt(const QByteArray &);
    Script display(const QByteArray &);
    Script screenDump(const QByteArray &);
    Script pulsePowers(const QByteArray &);
    Script led(const QByteArray &command);
    Script testMode(const QByteArray &command);
    Script configListing(const QByteArray &);
    Script functions(const QByteArray &);
    Script setFunctions(const QByteArray &command);
    Script text(const QByteArray &command);

    CommandContext &m_ctx;
};

} // namespace orbane::sim
