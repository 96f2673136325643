// SPDX-License-Identifier: GPL-3.0-or-later
// varn's command line as seen before the windowing system starts.
#include "panel/VarnCommandLine.h"

#include <gtest/gtest.h>

namespace {

using VarnCommandLine::TAction;

struct TCase {
    std::vector<std::string> Arguments;
    TAction Expected;
};

class VarnCommandLineTest : public ::testing::TestWithParam<TCase> {};

TEST_P(VarnCommandLineTest, Parses)
{
    EXPECT_EQ(VarnCommandLine::Parse(GetParam().Arguments), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VarnCommandLineTest,
    ::testing::Values(
        TCase{{}, TAction::Run}, TCase{{"run.CRD"}, TAction::Run}, TCase{{"--help"}, TAction::Help},
        TCase{{"-h"}, TAction::Help}, TCase{{"run.CRD", "--help"}, TAction::Help},
        TCase{{"--version"}, TAction::Version}, TCase{{"a.CRD", "b.CRD"}, TAction::Usage},
        // --help and --version answer whatever else is there.
        TCase{{"a.CRD", "b.CRD", "--version"}, TAction::Version},
        // Qt's options and their values are not files.
        TCase{{"-platform", "offscreen", "run.CRD"}, TAction::Run},
        TCase{{"--style", "fusion", "run.CRD"}, TAction::Run},
        TCase{{"-reverse", "run.CRD"}, TAction::Run},
        TCase{{"-platform", "offscreen", "a.CRD", "b.CRD"}, TAction::Usage},
        // After "--" everything is a file, "--help" too.
        TCase{{"--", "--help"}, TAction::Run}, TCase{{"--", "-x", "b.CRD"}, TAction::Usage},
        // A lone "-" is a file name.
        TCase{{"-", "b.CRD"}, TAction::Usage}));

TEST(VarnCommandLineTextTest, HelpStartsWithTheUsageAndTellsTheTimeZone)
{
    const std::string help = VarnCommandLine::HelpText();
    EXPECT_EQ(help.rfind(VarnCommandLine::kUsage, 0), 0u);
    EXPECT_NE(help.find("--version"), std::string::npos);
    EXPECT_NE(help.find("TZ"), std::string::npos);
    EXPECT_EQ(VarnCommandLine::VersionText(), std::string("varn ") + VARN_VERSION + "\n");
}

}  // namespace
