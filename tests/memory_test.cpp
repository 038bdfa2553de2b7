/*
 * Runs the converter under address-space limits to check how its buffers add up and which sizes it
 * refuses.
 */
#include "support.h"

namespace {

using Memory = InScratchDirectory;

constexpr std::size_t MiB = 1 << 20;
const std::string OutOfMemory = "Unable to allocate memory.\n";

// A black picture whose pixels take 48 MiB in the file, as much decoded, and 32 MiB packed.
void WriteLargeBMP() {
    WriteFile("in.bmp", MakeBMP({.Width = 4096, .Height = 4096}, {}));
    std::filesystem::resize_file("in.bmp", 54 + 48 * MiB);
}

TEST_F(Memory, ReportsThatTheFileOrTheImageDoesNotFit) {
    WriteLargeBMP();
    // 32 MiB cannot hold the file buffer; 80 MiB can, but not the decoded image beside it, as both
    // need 96.
    for (const std::size_t Limit : {32 * MiB, 80 * MiB}) {
        EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}, Limit), Failure(OutOfMemory));
        EXPECT_FALSE(std::filesystem::exists("out.cel"));
    }
}

TEST_F(Memory, NeverHoldsAllThreeBuffersAtOnce) {
    WriteLargeBMP();
    // The three buffers total 128 MiB, but the file's is freed when LoadBMP returns, before the
    // words are allocated.
    EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}, 112 * MiB), Success());
}

TEST_F(Memory, RefusesTwoGibibytesBeforeAskingForThem) {
    WriteFile("in.bmp", MakeBMP({}));

    std::filesystem::resize_file("in.bmp", 0x80000000);
    EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}, 32 * MiB), Failure("BMP is too large.\n"));

    std::filesystem::resize_file("in.bmp", 0x100000000 + 78); // wraps to the picture's own length
    EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}, 32 * MiB), Failure("BMP is too large.\n"));

    // The largest length accepted, so it fails only at the allocation.
    std::filesystem::resize_file("in.bmp", 0x7FFFFFFF);
    EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}, 32 * MiB), Failure(OutOfMemory));
}

} // namespace
