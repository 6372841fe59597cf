/*
 * Checks that an application object exists while the tests run.
 */
#include <gtest/gtest.h>

#include <QApplication>

TEST(Smoke, ApplicationRunsOffscreen)
{
    EXPECT_NE(qApp, nullptr);
}
