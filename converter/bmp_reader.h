#pragma once

// Decodes the uncompressed 24-bit BMP at Path into SharedImage.
// On failure, prints one line that gives the reason and returns false.
[[nodiscard]] bool LoadBMP(const char* Path);
