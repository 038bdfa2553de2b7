#pragma once

// Converts the picture at InputPath into a 3DO cel file at OutputPath, which is not touched until
// the whole cel is ready. On failure, prints one line that gives the reason and returns false.
[[nodiscard]] bool ConvertToCel(const char* InputPath, const char* OutputPath);
