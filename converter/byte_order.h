#pragma once

#include <array>
#include <bit>
#include <cstdint>

// The word that lies in memory with Value's most significant byte first, on any host.
constexpr std::uint32_t ToBigEndian(std::uint32_t Value) {
    return std::bit_cast<std::uint32_t>(std::array{
        static_cast<std::uint8_t>(Value >> 24),
        static_cast<std::uint8_t>(Value >> 16),
        static_cast<std::uint8_t>(Value >> 8),
        static_cast<std::uint8_t>(Value),
    });
}
