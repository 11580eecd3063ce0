// The security paper's reference file shipped in data/ is the simulator's paper: the UV dullness
// calibration against orbane-sim closes its loop only when the two agree.

#include "securitypaper.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(SecurityPaper, ShippedReferenceFileIsTheSimulatedPaper) {
    QFile f(QStringLiteral(ORBANE_SOURCE_DIR "/data/ORBANEUVDullnessCAL.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), orbane::sim::securityPaperReferenceFile().toStdString());
    // The paper's faint fluorescence peaks near 450 nm and carries the reference.
    EXPECT_GT(orbane::sim::securityPaperLight(450), 10.0);
    EXPECT_LT(orbane::sim::securityPaperLight(650), 0.1);
}
