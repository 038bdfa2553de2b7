// Failures that no file or limit can bring about on demand. The converter runs in this process,
// where the library functions at the end of this file stand in for the real ones.

#include "cel_writer.h"
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace {

using InjectedFault = InScratchDirectory;

enum class Fault { None, Read, PackedWords, Close };
Fault Injected = Fault::None;

constexpr std::size_t PackedSize = 16; // of a 4 x 2 picture

void ExpectFailure(Fault Kind, const std::string& Line) {
    WriteFile("in.bmp", MakeBMP({}));

    testing::internal::CaptureStdout();
    Injected = Kind;
    const bool Converted = ConvertToCel("in.bmp", "out.cel");
    Injected = Fault::None;

    EXPECT_EQ(testing::internal::GetCapturedStdout(), Line);
    EXPECT_FALSE(Converted);
}

TEST_F(InjectedFault, AReadErrorIsNotTakenForATruncatedFile) {
    ExpectFailure(Fault::Read, "Unable to load BMP in.bmp.\n");
    EXPECT_FALSE(std::filesystem::exists("out.cel"));
}

// No address-space limit can show this: the words need less than the file buffer has just freed.
TEST_F(InjectedFault, NoMemoryForThePackedWordsLeavesNoOutput) {
    ExpectFailure(Fault::PackedWords, "Unable to allocate memory.\n");
    EXPECT_FALSE(std::filesystem::exists("out.cel"));
}

TEST_F(InjectedFault, AFailedCloseFailsTheConversion) {
    ExpectFailure(Fault::Close, "Unable to write image file out.cel.\n");
}

} // namespace

void* operator new[](std::size_t Size, const std::nothrow_t& /*Tag*/) noexcept {
    return Injected == Fault::PackedWords && Size == PackedSize ? nullptr : operator new[](Size);
}

// The linker's --wrap dictates these names.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {
decltype(std::fread) __real_fread;
decltype(std::fclose) __real_fclose;

std::size_t __wrap_fread(void* Buffer, std::size_t Size, std::size_t Count, std::FILE* Stream) {
    if (Injected == Fault::Read) {
        std::fflush(Stream); // drops what was read ahead
        close(fileno(Stream));
    }
    return __real_fread(Buffer, Size, Count, Stream);
}

int __wrap_fclose(std::FILE* Stream) {
    const int Result = __real_fclose(Stream);
    return Injected == Fault::Close ? EOF : Result;
}
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
