/*
 * Holds the table of commands and builds the help texts from it. A row joins the name typed by the
 * user with its help strings, its limits on the number of arguments, a flag for opening the port,
 * the function to run and, in some rows, a check of the argument words. findCommand turns a name
 * into a row and both usage functions read the same rows, so one new row makes a command findable
 * and listed. The checks compare words and count them; they do not test numeric values.
 */
#include "command.h"

namespace orbane::cli {

// Returns the one shared table by reference. findCommand hands out addresses of its rows, so the
// list has to outlive the call and stay unchanged; a list built anew per call would leave those
// pointers dangling.
const QList<Command> &commands() {
    // A row gives name, argument help, summary, least and greatest number of arguments, the port
    // flag, the function and an optional check. Options are not counted: raw has 1, 1 although its
    // help also shows --wait and --timeout, which it reads from c.opt. The -1 of config leaves the
    // number open, because write takes a list of assignments. identify uses c.link() at once and
    // so has true; config has false and calls connect itself after parsing its assignments.
    static const QList<Command> table = {
        {"identify", "", "the banner fields: response=, version=, serial=, id=, uid=", 0, 0, true, identify},
        {"battery", "", "battery=, percent=, temperature=", 0, 0, true, battery},
        {"raw", "TEXT [--wait TEXT] [--timeout MS]",
         "sends ESC + TEXT + CR LF and prints the reply lines as the receive log shows them", 1, 1, true, raw},
        {"eeprom", "get ADDR | put ADDR VALUE", "one EEPROM word read (ADDR=WORD) or written", 2, 3, true, eeprom,
         [](const QStringList &a) {
             // The limits 2 and 3 alone would let "get 1F40 5" and "put 1F40" through. The eeprom
             // function treats whatever is not get as put and reads args[2] without looking at the
             // size, so this check is what keeps that access in range. value(0) gives an empty
             // string on an empty list, where a[0] would not be allowed.
             return (a.value(0) == QLatin1String("get") && a.size() == 2) ||
                    (a.value(0) == QLatin1String("put") && a.size() == 3);
         }},
        {"config", "read | write NAME=VALUE... | save FILE.xml",
         "the user configuration in the configuration window's units, written with the block procedures, or the "
         "device-settings file",
         1, -1, false, config, // opens the port after checking its arguments
         [](const QStringList &a) {
             // The config function takes a first word other than read and save down its write
             // path, so unknown words have to be stopped here. The sizes matter too: save reads
             // args[1] as the file name, and a bare "write" meets the minimum of 1 but names
             // nothing to write.
             return (a.value(0) == QLatin1String("read") && a.size() == 1) ||
                    (a.value(0) == QLatin1String("write") && a.size() >= 2) ||
                    (a.value(0) == QLatin1String("save") && a.size() == 2);
         }},
        {"measure", "F256|F365|VIS|PH365|TRANS|UVD256|UVD365 [--out FILE.txt|FILE.xml|FILE.xls]",
         "a spectrum with the measurement button's sequence", 1, 1, true, measure},
        {"record", "F256|F365|VIS [--out FILE.txt|FILE.xls|FILE.xlsx|FILE.xml]",
         "one measurement stored in the instrument as a table row", 1, 1, true, record},
        {"upload", "[--out FILE.txt|FILE.xls|FILE.xlsx|FILE.xml] [--timeout MS]",
         "the measurement memory as a table with its spectra", 0, 0, true, upload},
        {"language", "upload FILE [--space N] | select [--space N] | table FILE",
         "a language text file into memory space N (1..4, default 1) of the instrument, the space the instrument "
         "shows, or the firmware's text table of a file",
         1, 2, false, language,
         [](const QStringList &a) {
             // The size includes the subcommand itself, so "upload FILE" counts 2 and "select"
             // counts 1. The memory space is given with --space; "select 2" is therefore refused
             // although two arguments are within the row's limits.
             return (a.value(0) == QLatin1String("upload") && a.size() == 2) ||
                    (a.value(0) == QLatin1String("select") && a.size() == 1) ||
                    (a.value(0) == QLatin1String("table") && a.size() == 2);
         }},
        {"screen", "--out FILE.png|FILE.bmp [--timeout MS]",
         "the instrument's display (\"S\") as a 204 x 99 picture; an incomplete dump is written and fails", 0, 0, false,
         screen},
        {"analyze-peaks", "FILE.xml [--settings NAME=VALUE,...]",
         "the peaks of curve 1 of an XML curve file (instrument's peak settings with --port)", 1, 1, false,
         analyzePeaks},
        {"history", "[--csv FILE] [--since DATE]",
         "the verification history: tab-separated columns with a header line, or all fields as a CSV file; "
         "--since YYYY-MM-DD keeps the rows of that day and later",
         0, 0, false, history},
        {"verify", "--target SERIAL [--report FILE.pdf] [--create]",
         "verifies the instrument against the target file ORBANETARGET_SERIAL.xml: F256, F365 and VIS, the verdict "
         "with the dE values, the PDF certificate and a history row; the instrument's peak search and spectral "
         "settings are put back. Exit 0 pass, 1 fail. --create measures the same way and writes the target file "
         "instead (the factory's reference)",
         0, 0, false, verify},
        {"calibrate",
         "identity [--serial N] [--unit-id N] [--production-date YYYY-MM-DD] [--calibration-date YYYY-MM-DD] | "
         "defaults --yes | eeprom-read [--out FILE] | sensor-poly [read | write C0 C1 C2 C3 C4 C5 | paste FILE | "
         "default --yes] | lumilass [--yes] [--targets B,G,R] | white [--avg N] [--f365-offset N] | it | "
         "led-power [--f365-offset N] | uv [--yes] [--avg N] | uv365h [--avg N] | uv256 [--avg N] | uv-peak [--yes] | uv-dullness [--yes] "
         "[--avg N] | protocol | curves | colour-space [SPACE] | colour-f365 | colour-f256 | cfiles rgb | "
         "cfiles xyz [COLUMNS] [--out FILE]",
         "factory calibration: writes the given identity values and prints what the instrument holds; restores the "
         "EEPROM defaults (memory, references and calibration tables included); reads the whole EEPROM image "
         "(tab-separated: area, name, address, size, value, hex; \"not read\" where no value came). A line per step "
         "on stderr, Ctrl+C stops. sensor-poly reads the sensor wavelength polynomial, writes six coefficients or "
         "the cells of a file copied from the sensor sheet, or restores the instrument's default; it prints c0= .. "
         "c5= as the instrument holds them afterwards (exit 3 when a row was not read). lumilass: the blue, green and "
         "red glass (asked for on stderr, Enter when placed; --yes asks nothing), the fit onto the targets "
         "(405,540,610 unless given: three rising wavelengths), the write only when all went well, and each glass again with the instrument's Lumilass calibration; prints A= B= C=, a line per glass "
         "and PASS (exit 0) or FAIL (exit 1). white runs the white-tile sequence (peak polynomial reset, LED "
         "maximum power, integration time per pixel, white calibration with --avg readings, 3 unless given) and prints "
         "the LED results, the noise, the check deviation and the temperature; it the integration time alone (prints "
         "spit=, the 288 steps); led-power the LED maximum power alone. uv runs the whole UV glass sequence (peak "
         "intensity polynomial reset, uv365h, uv256, the F365 and F256 colour slopes against ORBANECAL.INI, 10 s "
         "after each, then uv-peak on the white tile) and prints the fields, the slopes and the elapsed time. "
         "uv365h calibrates F365 on the UV glass against "
         "ORBANEF365F256.txt (one factor per pixel), uv256 the F256 intensity to two thirds of F365 on the glass, "
         "uv-peak keeps the F365 emission of the white tile (asked for on stderr, Enter when placed; --yes asks "
         "nothing). uv-dullness: the UV dullness calibration on white security paper "
         "(--avg readings, 3 unless given; before each the operator is asked on stderr to move the instrument to "
         "another spot and press Enter, --yes asks nothing; the reference ORBANEUVDullnessCAL.txt of the program "
         "folder); prints written=, the pixels written. protocol reads the whole EEPROM and writes the text protocol "
         "ORBANE_<serial>_<YYYYMMDDHHNN>.txt and the internal calibration protocol PDF of the pictures; prints "
         "protocol= and report=. curves prints the white reference curve (nm, 99 x D65) without the instrument. "
         "colour-space writes the RGB-to-XYZ matrix of a colour space (0..16 or its name; "
         "CSPACE unless given) and prints it; colour-f365 and colour-f256 measure the colour slopes of the glass "
         "against the targets of ORBANECAL.INI and print target, signal and slope per channel; cfiles rgb and cfiles "
         "xyz write the firmware's C tables from ORBANEHamamatsuRGB.txt and \"CIE Kurven.txt\" (COLUMNS: names of "
         "the CIE table, comma-separated; all unless given). Protocol files go into FACTORYCALIBRATION",
         1, 8, false, calibrate, // opens the port after checking its arguments
         [](const QStringList &a) {
             // These three accept further words, so they must return before the size test below,
             // which would refuse them. The row's maximum of 8 comes from here: sensor-poly, write
             // and six coefficients make 8 words.
             if (a.value(0) == QLatin1String("sensor-poly") || a.value(0) == QLatin1String("colour-space") ||
                 a.value(0) == QLatin1String("cfiles"))
                 return true; // their own arguments are checked by the command
             // The remaining subcommands stand alone and take their values as options: "white
             // --avg 5" passes, "white 5" has two words and fails. A name absent from this list is
             // refused before the calibrate function sees it, so a new subcommand has to be added
             // here as well as there.
             return a.size() == 1 &&
                    (a.value(0) == QLatin1String("identity") || a.value(0) == QLatin1String("defaults") ||
                     a.value(0) == QLatin1String("eeprom-read") || a.value(0) == QLatin1String("lumilass") ||
                     a.value(0) == QLatin1String("white") || a.value(0) == QLatin1String("it") ||
                     a.value(0) == QLatin1String("led-power") || a.value(0) == QLatin1String("uv-dullness") ||
                     a.value(0) == QLatin1String("protocol") || a.value(0) == QLatin1String("curves") ||
                     a.value(0) == QLatin1String("colour-f365") || a.value(0) == QLatin1String("colour-f256") ||
                     a.value(0) == QLatin1String("uv") || a.value(0) == QLatin1String("uv365h") || a.value(0) == QLatin1String("uv256") ||
                     a.value(0) == QLatin1String("uv-peak"));
         }},
        {"stage",
         "--stage-port PATH id | pos | home [--timeout MS] | stop | move left|right POWER | goto POS [--speed S] "
         "[--timeout MS] | encoder STEP [--speed S] [--timeout MS] | counters [--factory] | eeprom read | defaults",
         "the linear stage alone (no instrument needed): identified first, then the operation; id prints id= and "
         "device= version=, pos position= left_end= right_end= power=; goto (0.01 mm), encoder (counts) and home wait "
         "for the stage's stop line (--timeout MS, default 120000) and print stopped= and the position; move (power "
         "0..16383) returns once sent; stop waits for the stop reply (10 s); counters prints time= distance= moves=; "
         "eeprom read the stage's EEPROM values ee<ADDRESS>=; defaults writes the stage's EEPROM defaults",
         1, 3, false, stage, // opens the stage's port after checking its arguments
         [](const QStringList &a) {
             // A copy of the operation word, empty when there are no arguments; an empty word
             // matches none of the cases and ends in false.
             const QString op = a.value(0);
             // Operations without further words. A match decides at once, so "home 5" is refused
             // here and does not fall through to the later cases. The --factory of counters is an
             // option and does not add to the size.
             for (const char *single : {"id", "pos", "home", "stop", "counters", "defaults"})
                 if (op == QLatin1String(single))
                     return a.size() == 1;
             // The size is tested first because a[1] must not be read from a shorter list. "move
             // left 500" has three words and passes; the power itself is not looked at here.
             if (op == QLatin1String("move"))
                 return a.size() == 3 && (a[1] == QLatin1String("left") || a[1] == QLatin1String("right"));
             // One position or step follows the operation, so "goto 1500" passes and a bare "goto"
             // fails. Whether that word is a number is not tested here.
             if (op == QLatin1String("goto") || op == QLatin1String("encoder"))
                 return a.size() == 2;
             // The last case also rejects unknown operations, since op then differs from eeprom.
             // As above, the size guards the access to a[1].
             return op == QLatin1String("eeprom") && a.size() == 2 && a[1] == QLatin1String("read");
         }},
        {"cycle",
         "--stage-port PATH --steps N --test IU|IW|IF --step ENC [--speed S] [--repeat R] [--out FILE.txt|FILE.xlsx]",
         "the measurement cycle: N test measurements with a stage step of ENC encoder counts after each; a line per "
         "step on stderr, Ctrl+C ends after the current step (twice: at once); the spectra by position written to "
         "--out also when the cycle ended early; prints steps=K of N and file=. Exit 3 when it failed or was stopped",
         0, 0, false, cycle}, // opens both ports after checking its arguments
    };
    return table;
}

// Looks a command up by its exact, case-sensitive name: "battery" gives its row, "Battery" gives
// nullptr. Callers must test for nullptr before using the result. If two rows had the same name,
// the first would win and the second could not be reached.
const Command *findCommand(const QString &name) {
    // The loop variable has to be a reference, because its address is returned; with a copy the
    // pointer would dangle as soon as the loop ended.
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Help for a single command: the call line, then the summary on an indented second line. The
// result has no line end of its own. The row texts are read as Latin-1, so they should stay ASCII;
// a UTF-8 umlaut in a row would come out as two wrong characters.
QString usage(const Command &c) {
    QString u = QStringLiteral("usage: orbane-cli [--port PATH|demo] [--home DIR] ") + QLatin1String(c.name);
    // An empty argument help is skipped together with its blank, so battery ends the line right
    // after its name. The test reads the first character, so a row must hold "" and never a null
    // pointer.
    if (*c.usage)
        u += QLatin1Char(' ') + QLatin1String(c.usage);
    return u + QStringLiteral("\n  ") + QLatin1String(c.summary);
}

// Help for the whole program. It lists names and arguments without the summaries, which appear in
// the help of a single command.
QString usage() {
    QString u = QStringLiteral("usage: orbane-cli [--port PATH|demo] [--home DIR] COMMAND\n"
                               "       orbane-cli help [COMMAND]\n"
                               "commands:");
    // The lines follow the order of the table, so moving a row also moves it in the help. raw
    // becomes "  raw TEXT [--wait TEXT] [--timeout MS]", while identify has no arguments and gets
    // no trailing blank.
    for (const Command &c : commands())
        u += QStringLiteral("\n  ") + QLatin1String(c.name) + (*c.usage ? QStringLiteral(" ") : QString()) +
             QLatin1String(c.usage);
    return u;
}

} // namespace orbane::cli
