// What the reader takes from a BMP. Every field is little-endian; all other bytes, the signature
// included, are ignored, so every version of the information header from 40 bytes up reads alike.
//
//   offset  bytes
//       10      4  where the pixel array begins
//       18      4  width
//       22      4  height: positive if the bottom row is stored first, else the top row is
//       28      2  bits per pixel: 24
//       30      4  compression: 0
//
// The pixel array holds blue, green and red for each pixel. BMP pads each row to a multiple of
// 4 bytes, which at a width that is a multiple of 4 takes no padding.

#include "bmp_reader.h"

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr std::size_t PixelOffsetAt = 10;
constexpr std::size_t WidthAt = 18;
constexpr std::size_t HeightAt = 22;
constexpr std::size_t BitsPerPixelAt = 28;
constexpr std::size_t CompressionAt = 30;
constexpr std::size_t FieldsEnd = 34;

constexpr std::uint32_t TrueColourBits = 24;
constexpr std::uint32_t Uncompressed = 0;
constexpr std::int64_t MaxFileLength = std::numeric_limits<std::int32_t>::max();

// The least component that is not 0 once it is cut to five bits.
constexpr std::uint8_t DarkestVisible = 8;

constexpr const char* OutOfMemory = "Unable to allocate memory.\n";
constexpr const char* Truncated = "BMP is truncated.\n";

struct FileBuffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
};

struct PixelArray {
    std::uint32_t Offset = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool BottomUp = false;
};

struct FileCloser {
    void operator()(std::FILE* Stream) const { std::fclose(Stream); }
};

bool Fail(const char* Line) {
    std::printf("%s", Line);
    return false;
}

bool FailToLoad(const char* Path) {
    std::printf("Unable to load BMP %s.\n", Path);
    return false;
}

// On Linux a directory opens and even tells a length; only a read gives it away. A stream that has
// no position, such as a pipe, is not tried: the read could wait for ever.
bool IsUnreadable(std::FILE* Stream) {
    return std::ftell(Stream) == 0 && std::fgetc(Stream) == EOF && std::ferror(Stream) != 0;
}

// Negative where the stream has no position.
std::int64_t LengthOf(std::FILE* Stream) {
#ifdef _WIN32 // long has 32 bits there, and ftell may wrap at 4 GiB instead of failing
    _fseeki64(Stream, 0, SEEK_END);
    const std::int64_t Length = _ftelli64(Stream);
#else
    std::fseek(Stream, 0, SEEK_END);
    const std::int64_t Length = std::ftell(Stream);
#endif
    std::fseek(Stream, 0, SEEK_SET);
    return Length;
}

bool ReadWholeFile(const char* Path, FileBuffer& File) {
    const std::unique_ptr<std::FILE, FileCloser> Stream(std::fopen(Path, "rb"));
    if (!Stream || IsUnreadable(Stream.get())) {
        return FailToLoad(Path);
    }

    const std::int64_t Length = LengthOf(Stream.get());
    if (Length < 0) {
        return Fail(OutOfMemory); // no buffer can be sized for an unknown length
    }
    if (Length > MaxFileLength) {
        return Fail("BMP is too large.\n");
    }

    const auto Capacity = static_cast<std::size_t>(Length);
    File.Bytes.reset(new (std::nothrow) std::uint8_t[Capacity]);
    if (!File.Bytes) {
        return Fail(OutOfMemory);
    }

    File.Size = std::fread(File.Bytes.get(), 1, Capacity, Stream.get());
    if (std::ferror(Stream.get()) != 0) {
        return FailToLoad(Path);
    }
    return true;
}

std::uint32_t Field16(const FileBuffer& File, std::size_t At) {
    return std::uint32_t{File.Bytes[At]} | std::uint32_t{File.Bytes[At + 1]} << 8;
}

std::uint32_t Field32(const FileBuffer& File, std::size_t At) {
    return Field16(File, At) | Field16(File, At + 2) << 16;
}

// Counts in pixels, because the array's size in bytes can pass 2^64.
bool LiesInside(const PixelArray& Pixels, const FileBuffer& File) {
    const std::size_t Room = Pixels.Offset < File.Size ? File.Size - Pixels.Offset : 0;
    return std::uint64_t{Pixels.Width} * Pixels.Height <= Room / BytesPerPixel;
}

bool ReadHeader(const FileBuffer& File, PixelArray& Pixels) {
    if (File.Size < FieldsEnd) {
        return Fail(Truncated);
    }
    if (Field32(File, CompressionAt) != Uncompressed ||
        Field16(File, BitsPerPixelAt) != TrueColourBits) {
        return Fail("BMP is not 24 bit, or is compressed.\n");
    }

    const std::uint32_t HeightField = Field32(File, HeightAt);
    Pixels.Offset = Field32(File, PixelOffsetAt);
    Pixels.Width = Field32(File, WidthAt);
    Pixels.BottomUp = static_cast<std::int32_t>(HeightField) > 0;
    // Negated as unsigned, wrapping on purpose: -2^31 has no signed opposite.
    Pixels.Height = Pixels.BottomUp ? HeightField : 0 - HeightField;

    if (Pixels.Width % 4 != 0) {
        return Fail("Width must be a multiple of 4\n");
    }
    if (Pixels.Height % 2 != 0) {
        return Fail("Height must be a multiple of 2\n");
    }
    if (!LiesInside(Pixels, File)) {
        return Fail(Truncated);
    }
    return true;
}

// Black stands for transparent, so magenta becomes black, and a colour that five bits a component
// would turn into black gets just enough red to stay opaque.
void DecodePixel(const std::uint8_t* Source, std::uint8_t* Target) {
    std::uint8_t Blue = Source[0];
    const std::uint8_t Green = Source[1];
    std::uint8_t Red = Source[2];

    if (Red == 255 && Green == 0 && Blue == 255) {
        Red = 0;
        Blue = 0;
    } else if (Red < DarkestVisible && Green < DarkestVisible && Blue < DarkestVisible) {
        Red = DarkestVisible;
    }

    Target[0] = Red;
    Target[1] = Green;
    Target[2] = Blue;
}

// The pixel array is known to lie inside the file, so no size or index here can wrap.
bool DecodePixels(const FileBuffer& File, const PixelArray& Pixels, Image& Picture) {
    const std::size_t PixelCount = std::size_t{Pixels.Width} * Pixels.Height;
    Picture.ImageWidth = Pixels.Width;
    Picture.ImageHeight = Pixels.Height;
    Picture.ImageData.reset(new (std::nothrow) std::uint8_t[PixelCount * BytesPerPixel]);
    if (!Picture.ImageData) {
        return Fail(OutOfMemory);
    }
    if (PixelCount == 0) {
        return true; // the offset may point anywhere, and there may be 2^31 empty rows
    }

    const std::size_t RowLength = Pixels.Width * BytesPerPixel;
    for (std::size_t Row = 0; Row < Pixels.Height; ++Row) {
        const std::size_t StoredRow = Pixels.BottomUp ? Pixels.Height - 1 - Row : Row;
        const std::uint8_t* Source = &File.Bytes[Pixels.Offset + StoredRow * RowLength];
        std::uint8_t* Target = &Picture.ImageData[Row * RowLength];
        for (std::size_t At = 0; At < RowLength; At += BytesPerPixel) {
            DecodePixel(Source + At, Target + At);
        }
    }
    return true;
}

} // namespace

bool LoadBMP(const char* Path) {
    FileBuffer File;
    PixelArray Pixels;
    return ReadWholeFile(Path, File) && ReadHeader(File, Pixels) &&
           DecodePixels(File, Pixels, SharedImage);
}
