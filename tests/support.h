#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

inline constexpr std::size_t CelPixelsAt = 88;

struct Colour {
    std::uint8_t Red;
    std::uint8_t Green;
    std::uint8_t Blue;
};

// The defaults describe a valid 4 x 2 picture.
struct BMPHeader {
    std::uint32_t PixelOffset = 54;
    std::uint32_t InfoSize = 40;
    std::int32_t Width = 4;
    std::int32_t Height = 2;
    std::uint16_t BitsPerPixel = 24;
    std::uint32_t Compression = 0;
};

// The headers and, right behind them whatever the offset says, the pixels in the order given.
Bytes MakeBMP(const BMPHeader& Header, const std::vector<Colour>& Pixels = std::vector<Colour>(8));
Bytes Resized(Bytes File, std::size_t Size);
Words BigEndianWords(const Bytes& File, std::size_t From);

Bytes ReadFile(const std::filesystem::path& Path);
void WriteFile(const std::filesystem::path& Path, const Bytes& Content);

// All that a caller sees of a run. A sanitizer's report lands in Errors.
struct Outcome {
    int Status;
    std::string Output;
    std::string Errors;

    bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& Stream, const Outcome& Result);

Outcome Success();
Outcome Failure(const std::string& Line);

// Runs the real executable: the sanitized one, unless its address space is to be limited.
Outcome RunQuorvane(std::vector<std::string> Arguments,
                    std::optional<std::size_t> AddressSpace = std::nullopt);

// The cel that the executable makes of a BMP that it is expected to accept.
Bytes Convert(const Bytes& BMP);

// Gives each test an empty working directory of its own.
class InScratchDirectory : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::filesystem::path Home = std::filesystem::current_path();
    std::string Scratch;
};
