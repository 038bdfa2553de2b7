/*
 * Checks how the converter treats its arguments: too few, too many, and one path given twice.
 */
#include "support.h"

namespace {

using CommandLine = InScratchDirectory;

TEST_F(CommandLine, ShowsUsageWithoutTwoPaths) {
    const Outcome Usage = Failure("Usage: Quorvane Infile.bmp Outfile.cel\n");
    WriteFile("in.bmp", MakeBMP({}));

    EXPECT_EQ(RunQuorvane({}), Usage);
    EXPECT_EQ(RunQuorvane({"in.bmp"}), Usage);
}

TEST_F(CommandLine, IgnoresExtraArguments) {
    const Bytes Cel = Convert(MakeBMP({}));

    EXPECT_EQ(RunQuorvane({"in.bmp", "second.cel", "third.cel", "--help"}), Success());
    EXPECT_EQ(ReadFile("second.cel"), Cel);
    EXPECT_FALSE(std::filesystem::exists("third.cel"));
}

TEST_F(CommandLine, ReplacesTheBMPWhenGivenTheSamePathTwice) {
    const Bytes Cel = Convert(MakeBMP({}));

    // This works because ReadWholeFile has read the input into memory and closed it before
    // WriteCel opens, and thereby empties, the same path.
    EXPECT_EQ(RunQuorvane({"in.bmp", "in.bmp"}), Success());
    EXPECT_EQ(ReadFile("in.bmp"), Cel);
}

} // namespace
