/*
 * Pins the EEPROM map: item indices, display names, addresses and sizes. These live in parallel
 * tables joined only by the item index, so a change to one has to be matched in the others, and
 * the fixed numbers here reveal a shift.
 */
#include "link/eeprommap.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orbane::link;

namespace {

TEST(EepromMap, DisplayNamesFollowTheItemsWithTheirTwoExceptions) {
    EXPECT_STREQ(SUSEREEPROM[EE_FUNCL], "EE_FUNCL");
    EXPECT_STREQ(SUSEREEPROM[EE_PEAKMINDISTANCE], "EE_PEAKMINDISTANCE");
    // The text has one P where the enumerator has two, so a lookup by name must use the text.
    EXPECT_STREQ(SUSEREEPROM[EE_TOLPPos], "EE_TOLPos");
    EXPECT_EQ(EE_TOLPPos, 29);
    EXPECT_STREQ(SUSEREEPROM[EE_UEND], "EE_UEND");
    EXPECT_STREQ(SEEPROM[EE_ITW_2], "EE_ITWt2");
    EXPECT_EQ(EE_ITW_2, 32);
    EXPECT_STREQ(SEEPROM[EE_UNIT_ID], "EE_UNIT_ID");
    EXPECT_STREQ(SEEPROM[EE_END], "EE_END");
    EXPECT_STREQ(SEEPROM[EE_UV365SLOPEB], "EE_UV365SLOPEB");
    // Names are unique, so a lookup by name finds exactly one item.
    for (int i = 0; i < kFactoryEepromCount; ++i)
        for (int j = i + 1; j < kFactoryEepromCount; ++j)
            EXPECT_STRNE(SEEPROM[i], SEEPROM[j]);
}

TEST(EepromMap, UserWordAddressesAndIndices) {
    // Each item takes two bytes from 0x57F00 on: item 9 is at 0x57F00 + 18 = 0x57F12.
    EXPECT_EQ(userEepromAddress(EE_FUNCL), 0x57F00u);
    EXPECT_EQ(userEepromAddress(EE_FIRSTPEAK), 0x57F12u);
    EXPECT_EQ(userEepromAddress(EE_UEND), 0x57F44u);
    EXPECT_EQ(EE_FIRSTPEAK, 9);
    EXPECT_EQ(EE_PEAKSEARCH, 20);
    EXPECT_EQ(EE_UVDSTART, 21);
    EXPECT_EQ(EE_TOLdE, 28);
    EXPECT_EQ(EE_WLRES, 31);
    EXPECT_EQ(EE_SUBSTRATE, 33);
}

TEST(EepromMap, CalibrationItemsDoNotOverlap) {
    EXPECT_EQ(SCALDATAADDR[EEINT256], 0x718E8u);
    EXPECT_EQ(SCALDATAADDR[EESPWITMI], 0x735BAu);
    EXPECT_EQ(SCALDATASIZE[EESPWITMX], 2);
    EXPECT_STREQ(SCALDATA[EEF256INTUV], "EEF256INTUV");
    for (int i = 0; i < kCalDataCount; ++i) {
        EXPECT_TRUE(SCALDATASIZE[i] == 2 || SCALDATASIZE[i] == 4);
        for (int j = 0; j < kCalDataCount; ++j) {
            if (i == j)
                continue;
            // The end address is exclusive, so items may touch: a 4-byte item at 0x100 and another
            // at 0x104 are apart.
            const bool apart = SCALDATAADDR[i] + SCALDATASIZE[i] <= SCALDATAADDR[j] ||
                               SCALDATAADDR[j] + SCALDATASIZE[j] <= SCALDATAADDR[i];
            EXPECT_TRUE(apart) << SCALDATA[i] << " / " << SCALDATA[j];
        }
    }
    EXPECT_EQ(CALFAKTOR[0], 1e5L);
    EXPECT_EQ(CALFAKTOR[1], 1e6L);
    EXPECT_EQ(CALFAKTOR[2], 1e8L);
}

} // namespace
