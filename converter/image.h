#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t BytesPerPixel = 3;

// A decoded picture. Either side may be 0, and the other may then be as large as its type allows.
struct Image {
    std::uint32_t ImageWidth = 0;  // a multiple of 4
    std::uint32_t ImageHeight = 0; // a multiple of 2

    // Red, green and blue for each pixel, the top row first, with no gap between rows.
    // (0, 0, 0) means transparent; every other pixel has a component of 8 or more.
    std::unique_ptr<std::uint8_t[]> ImageData;
};

// The one picture of a run.
inline Image SharedImage;
