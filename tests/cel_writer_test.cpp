/*
 * Checks the cel that comes out of a whole run: its header words, the pairing of rows, the colours
 * and the way the file is written. Convert supplies the cel bytes, and BigEndianWords turns them
 * into numbers to compare. The output tests call RunQuorvane directly, since they need their own
 * paths or expect a failure.
 */
#include "support.h"

#include <limits>

namespace {

using CelWriter = InScratchDirectory;

// Sixteen control block words of 4 bytes come before PRE0.
constexpr std::size_t PRE0At = 64;
constexpr std::uint32_t PDAT = 0x50444154;

TEST_F(CelWriter, WritesTheSmallestCelByteForByte) {
    // These four are stored first and so form the bottom row, the low half of each word: 8 cuts to
    // 1, giving 0x0421. The top row's (255, 128, 64) cuts to 31, 16 and 8, giving 0x7E08.
    std::vector<Colour> Pixels(4, {8, 8, 8});
    Pixels.insert(Pixels.end(), 4, {255, 128, 64});

    // clang-format off
    const Bytes Expected{
        'C',  'C',  'B',  ' ',   0x00, 0x00, 0x00, 0x50,  0x00, 0x00, 0x00, 0x00,
        0x47, 0x66, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
        0x00, 0x10, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,
        0x1F, 0x00, 0x1F, 0x00,  0x00, 0x00, 0x00, 0x1E,  0x00, 0x02, 0x18, 0x03,
        0x00, 0x00, 0x00, 0x04,  0x00, 0x00, 0x00, 0x02,

        'P',  'D',  'A',  'T',   0x00, 0x00, 0x00, 0x18,
        0x7E, 0x08, 0x04, 0x21,  0x7E, 0x08, 0x04, 0x21,
        0x7E, 0x08, 0x04, 0x21,  0x7E, 0x08, 0x04, 0x21,
    };
    // clang-format on
    EXPECT_EQ(Convert(MakeBMP({}, Pixels)), Expected);
}

TEST_F(CelWriter, PairsRowsFromTheTopInEitherRowOrder) {
    // As cel pixels these are 1 to 16, in the order in which they are stored.
    std::vector<Colour> Pixels;
    for (std::uint8_t Blue = 8; Blue <= 128; Blue += 8) {
        Pixels.push_back({0, 0, Blue});
    }

    // A negative height makes the first stored row the top one, so 1 lies above 5. With a positive
    // height the last stored row is on top, and 13 lies above 9.
    EXPECT_EQ(BigEndianWords(Convert(MakeBMP({.Height = -4}, Pixels)), CelPixelsAt),
              (Words{0x0001'0005, 0x0002'0006, 0x0003'0007, 0x0004'0008, //
                     0x0009'000D, 0x000A'000E, 0x000B'000F, 0x000C'0010}));
    EXPECT_EQ(BigEndianWords(Convert(MakeBMP({.Height = 4}, Pixels)), CelPixelsAt),
              (Words{0x000D'0009, 0x000E'000A, 0x000F'000B, 0x0010'000C, //
                     0x0005'0001, 0x0006'0002, 0x0007'0003, 0x0008'0004}));
}

// The rules as seen from the cel: only magenta is 0, and what else would be 0 is the darkest red.
int ExpectedCelPixel(Colour Pixel) {
    if (Pixel.Red == 255 && Pixel.Green == 0 && Pixel.Blue == 255) {
        return 0;
    }
    // (7, 7, 7) cuts to 0 and becomes 0x0400, the same value that the decoder's lift to a red of 8
    // packs to.
    const int Cut = Pixel.Red / 8 * 1024 + Pixel.Green / 8 * 32 + Pixel.Blue / 8;
    return Cut == 0 ? 0x0400 : Cut;
}

TEST_F(CelWriter, GetsEveryColourRightInEitherRowOrder) {
    // 4096 * 4096 is 2^24, so each 24-bit colour occurs once, and its index is its own value.
    constexpr std::size_t Side = 4096;
    std::vector<Colour> Pixels(Side * Side);
    for (std::size_t RGB = 0; RGB < Pixels.size(); ++RGB) {
        Pixels[RGB] = {static_cast<std::uint8_t>(RGB >> 16), static_cast<std::uint8_t>(RGB >> 8),
                       static_cast<std::uint8_t>(RGB)};
    }

    for (const std::int32_t Height : {4096, -4096}) {
        const Bytes Cel = Convert(MakeBMP({.Width = 4096, .Height = Height}, Pixels));
        // The loop below indexes the cel without bounds checks, so a wrong size has to end the
        // test here.
        ASSERT_EQ(Cel.size(), CelPixelsAt + 2 * Pixels.size());
        for (std::size_t RGB = 0; RGB < Pixels.size(); ++RGB) {
            const std::size_t Row = Height < 0 ? RGB / Side : Side - 1 - RGB / Side;
            // Two rows share a line of 4-byte words, the odd row in the last two bytes of each.
            // With the bottom row first, colour 0 is in row 4095, column 0, at (2047 * 4096 + 0) *
            // 4 + 2 past the headers.
            const std::size_t At = CelPixelsAt + (Row / 2 * Side + RGB % Side) * 4 + Row % 2 * 2;
            if (Cel[At] * 256 + Cel[At + 1] != ExpectedCelPixel(Pixels[RGB])) {
                FAIL() << "height " << Height << ", colour " << std::hex << RGB;
            }
        }
    }
}

TEST_F(CelWriter, DescribesEachSizeInTheHeaderWords) {
    // The last two widths pin down how PRE1 wraps. At 2052, Width - 1 is 0x803, whose top bit
    // falls on one already set in 0x1800, so the low half equals that of width 4. At 65540, (Width
    // - 2) << 16 loses its top bit and leaves 0x00020000, to which Width - 1 = 0x10003 adds bit
    // 16.
    const struct {
        std::int32_t Width;
        std::int32_t Height;
        std::size_t PixelCount;
        Words FromPRE0; // PRE0, PRE1, width, height, chunk id, chunk size
    } Cases[] = {
        {640, 480, 307200, {0x00003BDE, 0x027E1A7F, 640, 480, PDAT, 0x00096008}},
        {4, -65538, 262152, {0x0020001E, 0x00021803, 4, 65538, PDAT, 0x00080018}},
        {2048, 2, 4096, {0x0000001E, 0x07FE1FFF, 2048, 2, PDAT, 0x00002008}},
        {2052, 2, 4104, {0x0000001E, 0x08021803, 2052, 2, PDAT, 0x00002018}},
        {65540, 2, 131080, {0x0000001E, 0x00031803, 65540, 2, PDAT, 0x00040018}},
    };
    for (const auto& [Width, Height, PixelCount, FromPRE0] : Cases) {
        const Bytes Cel =
            Convert(MakeBMP({.Width = Width, .Height = Height}, std::vector<Colour>(PixelCount)));
        EXPECT_EQ(BigEndianWords(Resized(Cel, CelPixelsAt), PRE0At), FromPRE0);
        EXPECT_EQ(Cel.size(), CelPixelsAt + 2 * PixelCount);
    }
}

TEST_F(CelWriter, WritesOnlyHeadersForAPictureWithoutPixelsWhateverItsOffset) {
    constexpr std::int32_t Tallest = std::numeric_limits<std::int32_t>::min();
    // No pixels fit into no room, so LiesInside accepts an offset past the end. A height of 0
    // gives (0 - 1) << 6 | 0x1E = 0xFFFFFFDE, and Tallest negates to 2^31 rows, which shift to the
    // same PRE0.
    const struct {
        std::int32_t Width;
        std::int32_t Height;
        Words FromPRE0;
    } Cases[] = {
        {4, 0, {0xFFFFFFDE, 0x00021803, 4, 0, PDAT, 8}},
        {0, 2, {0x0000001E, 0xFFFFFFFF, 0, 2, PDAT, 8}},
        {-4, 0, {0xFFFFFFDE, 0xFFFFFFFB, 0xFFFFFFFC, 0, PDAT, 8}},
        {0, Tallest, {0xFFFFFFDE, 0xFFFFFFFF, 0, 0x80000000, PDAT, 8}},
    };
    for (const auto& [Width, Height, FromPRE0] : Cases) {
        // 34 bytes is the shortest file that still holds the last field the reader needs.
        const Bytes BMP = MakeBMP({.PixelOffset = 0xFFFFFFFF, .Width = Width, .Height = Height});
        EXPECT_EQ(BigEndianWords(Convert(Resized(BMP, 34)), PRE0At), FromPRE0);
    }
}

TEST_F(CelWriter, OverwritesALongerFileInPlace) {
    const Bytes Cel = Convert(MakeBMP({}));
    // At 1000 bytes the old file outlasts the 104-byte cel, so leftovers would show if it were not
    // cut. Reading it back under its other name shows that the link was kept.
    WriteFile("old.cel", Bytes(1000));
    std::filesystem::create_hard_link("old.cel", "link.cel");

    EXPECT_EQ(RunQuorvane({"in.bmp", "link.cel"}), Success());
    EXPECT_EQ(ReadFile("old.cel"), Cel);
}

TEST_F(CelWriter, NamesAnOutputThatCannotBeCreated) {
    WriteFile("in.bmp", MakeBMP({}));
    for (const std::string Path : {"no such %s/out.cel", "", "."}) {
        EXPECT_EQ(RunQuorvane({"in.bmp", Path}),
                  Failure("Unable to create image file " + Path + ".\n"));
    }
}

TEST_F(CelWriter, ReportsAFullDiskWhetherOrNotTheCelFitsTheStreamBuffer) {
    const Bytes Small = MakeBMP({});
    const Bytes Large = MakeBMP({.Width = 256, .Height = 256}, std::vector<Colour>(65536));
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/full"));
    std::filesystem::create_symlink("/dev/full", "full.cel");

    // The 104 bytes of the small cel can wait in the stream's buffer until the flush; the large
    // one takes 88 + 131072 bytes, so its writes can fail earlier.
    for (const Bytes& BMP : {Small, Large}) {
        WriteFile("in.bmp", BMP);
        EXPECT_EQ(RunQuorvane({"in.bmp", "full.cel"}),
                  Failure("Unable to write image file full.cel.\n"));
        EXPECT_TRUE(std::filesystem::is_symlink("full.cel"));
    }
}

} // namespace
