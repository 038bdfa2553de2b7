/*
 * Checks which BMPs the reader accepts and how their pixels decode. Accepted files mostly go
 * through Convert, whose cel shows what was decoded, while one test calls LoadBMP in this process
 * and looks into SharedImage. Refused files go through ExpectRefusal, which compares exit status,
 * output and an older out.cel.
 */
#include "bmp_reader.h"
#include "image.h"
#include "support.h"

#include <unistd.h>

#include <algorithm>

namespace {

using BMPReader = InScratchDirectory;

const std::string NotTrueColour = "BMP is not 24 bit, or is compressed.\n";
const std::string BadWidth = "Width must be a multiple of 4\n";
const std::string BadHeight = "Height must be a multiple of 2\n";
const std::string Truncated = "BMP is truncated.\n";

// The old file survives because ConvertToCel opens its output only once loading and packing have
// succeeded.
void ExpectRefusal(const std::string& Path, const std::string& Line) {
    const Bytes Earlier{'o', 'l', 'd'};
    WriteFile("out.cel", Earlier);
    EXPECT_EQ(RunQuorvane({Path, "out.cel"}), Failure(Line));
    EXPECT_EQ(ReadFile("out.cel"), Earlier);
}

TEST_F(BMPReader, BlanksMagentaAndLiftsNearBlackButNotTheirNeighbours) {
    const struct {
        Colour Stored;
        Bytes Decoded;
    } Cases[] = {
        {{255, 0, 255}, {0, 0, 0}},     {{254, 0, 255}, {254, 0, 255}},
        {{255, 1, 255}, {255, 1, 255}}, {{255, 0, 254}, {255, 0, 254}},
        {{0, 0, 0}, {8, 0, 0}},         {{7, 7, 7}, {8, 7, 7}},
        {{9, 7, 7}, {9, 7, 7}},         {{7, 8, 7}, {7, 8, 7}},
        {{7, 7, 8}, {7, 7, 8}},
    };
    // The eight pixels share one colour, so the first shows the result in either row order. The
    // cases straddle 8 because 7 >> 3 is 0 and 8 >> 3 is 1.
    for (const auto& [Stored, Decoded] : Cases) {
        WriteFile("in.bmp", MakeBMP({}, std::vector(8, Stored)));
        ASSERT_TRUE(LoadBMP("in.bmp"));
        EXPECT_EQ(Bytes(&SharedImage.ImageData[0], &SharedImage.ImageData[3]), Decoded);
    }
}

TEST_F(BMPReader, FindsThePixelsByTheOffsetAlone) {
    const std::vector<Colour> White(8, {255, 255, 255});
    const Bytes Cel = Convert(MakeBMP({}, White));

    EXPECT_EQ(Convert(MakeBMP({.PixelOffset = 138, .InfoSize = 124}, White)), Cel);
    EXPECT_EQ(Convert(Resized(MakeBMP({}, White), 100)), Cel);

    Bytes Scribbled = MakeBMP({}, White);
    std::fill_n(Scribbled.begin(), 10, 0xEE);      // signature, file size, reserved words
    std::fill_n(Scribbled.begin() + 14, 4, 0xEE);  // information header size
    std::fill_n(Scribbled.begin() + 26, 2, 0xEE);  // colour planes
    std::fill_n(Scribbled.begin() + 34, 20, 0xEE); // image size, resolution, colour counts
    EXPECT_EQ(Convert(Scribbled), Cel);
}

TEST_F(BMPReader, FollowsAnOffsetIntoTheHeaders) {
    // The bottom row then starts with 'B', 'M', 78 (the file size), and the top row with 0, 0, 40
    // (the header size). All else is near black.
    const Bytes Cel = Convert(MakeBMP({.PixelOffset = 0}));
    // Red 78, green 77 ('M') and blue 66 ('B') cut to 9, 9 and 8, which pack to 0x2528 in the
    // lower half; a red of 40 cuts to 5, or 0x1400, in the upper.
    EXPECT_EQ(BigEndianWords(Cel, CelPixelsAt),
              (Words{0x14002528, 0x04000400, 0x04000400, 0x04000400}));
}

TEST_F(BMPReader, RefusesABadFileForItsFirstFaultAndKeepsTheOutput) {
    // Where a file has two faults, the line expected is that of the check ReadHeader makes first.
    // In the last case three times the pixel count wraps to 128, which would fit the 200 - 54 =
    // 146 bytes after the headers; LiesInside compares the unwrapped count with 146 / 3 = 48
    // pixels instead.
    const struct {
        const char* Name;
        Bytes File;
        std::string Line;
    } Cases[] = {
        {"empty", {}, Truncated},
        {"length before format", Resized(MakeBMP({.BitsPerPixel = 8}), 33), Truncated},
        {"32 bits", MakeBMP({.BitsPerPixel = 32}), NotTrueColour},
        {"24 in the low byte only", MakeBMP({.BitsPerPixel = 0x0118}), NotTrueColour},
        {"bit fields", MakeBMP({.Compression = 3}), NotTrueColour},
        {"compression in the top byte", MakeBMP({.Compression = 0x01000000}), NotTrueColour},
        {"format before width", MakeBMP({.Width = 6, .BitsPerPixel = 8}), NotTrueColour},
        {"width before height", MakeBMP({.Width = 6, .Height = 3}), BadWidth},
        {"odd width", MakeBMP({.Width = 5}), BadWidth},
        {"negative width", MakeBMP({.Width = -6}), BadWidth},
        {"height before pixels", MakeBMP({.Height = 3}), BadHeight},
        {"odd height, top-down", MakeBMP({.Height = -1}), BadHeight},
        {"last byte missing", Resized(MakeBMP({}), 77), Truncated},
        {"offset past the end", MakeBMP({.PixelOffset = 79}), Truncated},
        {"offset + size wraps at 2^32", MakeBMP({.PixelOffset = 0xFFFFFFF0}), Truncated},
        {"width * height wraps at 2^32", MakeBMP({.Width = 65536, .Height = 65536}), Truncated},
        {"size wraps at 2^64, to 128",
         Resized(MakeBMP({.Width = -1101697760, .Height = 1925585868}), 200), Truncated},
    };
    for (const auto& [Name, File, Line] : Cases) {
        SCOPED_TRACE(Name);
        WriteFile("in.bmp", File);
        ExpectRefusal("in.bmp", Line);
    }
}

TEST_F(BMPReader, NamesAnInputThatCannotBeOpenedOrRead) {
    // Directories tell different lengths on different file systems, hence two of them.
    // /proc/self/mem opens, and then fails to read with an I/O error.
    for (const std::string Path : {"no such %s.bmp", "", ".", "/dev", "/proc/self/mem"}) {
        // The %s in the first path must come out unchanged, so the path has to be printf's
        // argument, not its format.
        ExpectRefusal(Path, "Unable to load BMP " + Path + ".\n");
    }
}

TEST_F(BMPReader, TrustsTheBytesReadOverTheLengthTold) {
    const std::string Path = "/sys/devices/system/cpu/online"; // tells a page, holds a few bytes
    if (!std::filesystem::exists(Path)) {
        GTEST_SKIP() << "needs " << Path;
    }
    // ReadWholeFile keeps the count that fread returns as the size, so ReadHeader meets a few
    // bytes, not a page, and stops at its minimum of 34.
    ExpectRefusal(Path, Truncated);
}

TEST_F(BMPReader, RefusesAPipeWithoutWaitingForIt) {
    int Ends[2];
    ASSERT_EQ(pipe(Ends), 0);
    // The child inherits both ends. With a writer still open, a read would block instead of
    // meeting the end of the file, so the ends are closed only after the run.
    ExpectRefusal("/dev/fd/" + std::to_string(Ends[0]), "Unable to allocate memory.\n");
    close(Ends[0]);
    close(Ends[1]);
}

} // namespace
