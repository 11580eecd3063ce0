#include <QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The suite also runs under a German locale (ORBANE_TEST_LOCALE), where the C library's decimal
    // separator is a comma; number reading and writing must not depend on it.
    if (const char *loc = std::getenv("ORBANE_TEST_LOCALE")) {
        if (!std::setlocale(LC_ALL, loc) || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            std::fprintf(stderr, "locale %s is not available\n", loc);
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
