// A cel file is two chunks of big-endian 32-bit words. A chunk's size includes its id and size.
//
//   "CCB "  80             the cel control block, which tells the console how to draw the cel
//   "PDAT"  8 + 2 * W * H  the pixels: H / 2 lines of W words
//
// The pixels are uncoded, 16 bits each, and in left/right form: a word holds one column of two
// rows. The console draws a pixel of 0 as transparent.
//
//   31                 16 15                  0
//   | 0 RRRRR GGGGG BBBBB | 0 RRRRR GGGGG BBBBB |
//          even row           the row below

#include "cel_writer.h"

#include "bmp_reader.h"
#include "byte_order.h"
#include "image.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>

namespace {

using ControlBlock = std::array<std::uint32_t, 20>;

constexpr auto CCBId = std::bit_cast<std::uint32_t>(std::array{'C', 'C', 'B', ' '});
constexpr auto PDATId = std::bit_cast<std::uint32_t>(std::array{'P', 'D', 'A', 'T'});
constexpr std::uint32_t ChunkHeaderSize = 8;

constexpr std::uint32_t CelFlags = 0x47660000;
constexpr std::uint32_t UnitHorizontalStep = 1 << 20; // 1.0 with 20 fraction bits
constexpr std::uint32_t UnitVerticalStep = 1 << 16;   // 1.0 with 16 fraction bits
constexpr std::uint32_t PixelControl = 0x1F001F00;
constexpr std::uint32_t PRE0FixedBits = 0x1E;
constexpr std::uint32_t PRE1FixedBits = 0x1800;

std::uint32_t CelPixel(const std::uint8_t* RGB) {
    const std::uint32_t Red = RGB[0] >> 3;
    const std::uint32_t Green = RGB[1] >> 3;
    const std::uint32_t Blue = RGB[2] >> 3;
    return Red << 10 | Green << 5 | Blue;
}

void PackPixels(const Image& Picture, std::span<std::uint32_t> Words) {
    if (Words.empty()) {
        return; // there may be 2^31 empty rows
    }

    const std::size_t RowLength = Picture.ImageWidth * BytesPerPixel;
    auto Word = Words.begin();
    for (std::size_t Row = 0; Row < Picture.ImageHeight; Row += 2) {
        const std::uint8_t* Upper = &Picture.ImageData[Row * RowLength];
        const std::uint8_t* Lower = Upper + RowLength;
        for (std::size_t At = 0; At < RowLength; At += BytesPerPixel) {
            *Word++ = ToBigEndian(CelPixel(Upper + At) << 16 | CelPixel(Lower + At));
        }
    }
}

ControlBlock MakeControlBlock(std::uint32_t Width, std::uint32_t Height) {
    // No size is refused, so these wrap on purpose: at a side of 0, and past a width of 2048,
    // where Width - 1 outgrows its 11 bits.
    const std::uint32_t PRE0 = (Height / 2 - 1) << 6 | PRE0FixedBits;
    const std::uint32_t PRE1 = (Width - 2) << 16 | PRE1FixedBits | (Width - 1);

    return {
        CCBId,                             // chunk id
        ToBigEndian(sizeof(ControlBlock)), // chunk size
        0,                                 // version
        ToBigEndian(CelFlags),             // flags
        0,                                 // next pointer
        0,                                 // source pointer
        0,                                 // PLUT (colour look-up table) pointer
        0,                                 // X position
        0,                                 // Y position
        ToBigEndian(UnitHorizontalStep),   // HDX
        0,                                 // HDY
        0,                                 // VDX
        ToBigEndian(UnitVerticalStep),     // VDY
        0,                                 // HDDX
        0,                                 // HDDY
        ToBigEndian(PixelControl),         // PIXC
        ToBigEndian(PRE0),
        ToBigEndian(PRE1),
        ToBigEndian(Width),
        ToBigEndian(Height),
    };
}

bool Write(std::FILE* Stream, std::span<const std::uint32_t> Words) {
    return std::fwrite(Words.data(), sizeof(std::uint32_t), Words.size(), Stream) == Words.size();
}

bool WritePixelChunk(std::FILE* Stream, std::span<const std::uint32_t> Words) {
    // The size fits: the words take less room than the input did, and that was under 2^31 bytes.
    const auto Value = static_cast<std::uint32_t>(ChunkHeaderSize + Words.size_bytes());
    return Write(Stream, std::array{PDATId, ToBigEndian(Value)}) && Write(Stream, Words);
}

bool WriteCel(const char* Path, const ControlBlock& CCBChunk,
              std::span<const std::uint32_t> Words) {
    // Written in place, not renamed into place, so that links, devices and permissions survive.
    std::FILE* Stream = std::fopen(Path, "wb");
    if (Stream == nullptr) {
        std::printf("Unable to create image file %s.\n", Path);
        return false;
    }

    // A small cel fits the stream's buffer, so a full disk shows only at the flush, which not every
    // fclose reports (Wine's does not). A network drive may fail as late as the close itself.
    const bool Written =
        Write(Stream, CCBChunk) && WritePixelChunk(Stream, Words) && std::fflush(Stream) == 0;
    const bool Closed = std::fclose(Stream) == 0;
    if (!Written || !Closed) {
        std::printf("Unable to write image file %s.\n", Path);
        return false;
    }
    return true;
}

} // namespace

bool ConvertToCel(const char* InputPath, const char* OutputPath) {
    if (!LoadBMP(InputPath)) {
        return false;
    }

    const std::size_t WordCount = std::size_t{SharedImage.ImageWidth} * SharedImage.ImageHeight / 2;
    const std::unique_ptr<std::uint32_t[]> Buffer(new (std::nothrow) std::uint32_t[WordCount]);
    if (!Buffer) {
        std::printf("Unable to allocate memory.\n");
        return false;
    }
    const std::span Words(Buffer.get(), WordCount);
    PackPixels(SharedImage, Words);

    const ControlBlock CCBChunk = MakeControlBlock(SharedImage.ImageWidth, SharedImage.ImageHeight);
    return WriteCel(OutputPath, CCBChunk, Words);
}
