/*
 * Builds BMPs in memory, runs the converter on them as a child process and gathers its exit status
 * and output into an Outcome to compare with Success or Failure. File names such as in.bmp and
 * stdout.txt are relative, so they rely on InScratchDirectory having made a fresh directory the
 * current one. Failed system calls and file accesses throw through Require.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace {

const std::string Banner = "Quorvane v0.6a\n\tBy Orlevan\n";

void Require(bool Succeeded, const std::string& What) {
    if (!Succeeded) {
        throw std::system_error(errno, std::generic_category(), What);
    }
}

void PutLittleEndian(Bytes& File, std::size_t At, std::size_t Size, std::int64_t Value) {
    for (std::size_t Byte = 0; Byte < Size; ++Byte) {
        // Negative values come out in two's complement: -4 in four bytes is FC FF FF FF. at()
        // throws if a field passes the end of the headers.
        File.at(At + Byte) = static_cast<std::uint8_t>(Value >> (8 * Byte));
    }
}

std::string ReadText(const std::filesystem::path& Path) {
    const Bytes Content = ReadFile(Path);
    return {Content.begin(), Content.end()};
}

bool Redirect(int Descriptor, const char* Path) {
    const int File = creat(Path, 0600);
    return File >= 0 && dup2(File, Descriptor) >= 0;
}

} // namespace

Bytes MakeBMP(const BMPHeader& Header, const std::vector<Colour>& Pixels) {
    Bytes File = Resized({'B', 'M'}, 14 + Header.InfoSize);
    for (const Colour& Pixel : Pixels) {
        File.push_back(Pixel.Blue);
        File.push_back(Pixel.Green);
        File.push_back(Pixel.Red);
    }
    PutLittleEndian(File, 2, 4, std::ssize(File));
    PutLittleEndian(File, 10, 4, Header.PixelOffset);
    PutLittleEndian(File, 14, 4, Header.InfoSize);
    PutLittleEndian(File, 18, 4, Header.Width);
    PutLittleEndian(File, 22, 4, Header.Height);
    PutLittleEndian(File, 26, 2, 1);
    PutLittleEndian(File, 28, 2, Header.BitsPerPixel);
    PutLittleEndian(File, 30, 4, Header.Compression);
    return File;
}

Bytes Resized(Bytes File, std::size_t Size) {
    File.resize(Size);
    return File;
}

Words BigEndianWords(const Bytes& File, std::size_t From) {
    Words Result;
    for (std::size_t At = From; At < File.size(); At += 4) {
        std::uint32_t Word = 0;
        for (std::size_t Byte = 0; Byte < 4; ++Byte) {
            // at() throws when the file ends inside a word, so a cel of odd length cannot pass
            // unnoticed.
            Word = Word << 8 | File.at(At + Byte);
        }
        Result.push_back(Word);
    }
    return Result;
}

Bytes ReadFile(const std::filesystem::path& Path) {
    Bytes Content(static_cast<std::size_t>(std::filesystem::file_size(Path)));
    std::ifstream Stream(Path, std::ios::binary);
    Stream.read(reinterpret_cast<char*>(Content.data()), std::ssize(Content));
    // A short read sets the stream's failure bits and throws here.
    Require(Stream.good(), Path);
    return Content;
}

void WriteFile(const std::filesystem::path& Path, const Bytes& Content) {
    std::ofstream Stream(Path, std::ios::binary);
    Stream.write(reinterpret_cast<const char*>(Content.data()), std::ssize(Content));
    // Flushed here because the destructor would swallow a failed write.
    Require(Stream.flush().good(), Path);
}

std::ostream& operator<<(std::ostream& Stream, const Outcome& Result) {
    return Stream << "status " << Result.Status << ", output "
                  << testing::PrintToString(Result.Output) << '\n'
                  << Result.Errors;
}

Outcome Success() {
    return {0, Banner, ""};
}

Outcome Failure(const std::string& Line) {
    return {1, Banner + Line, ""};
}

Outcome RunQuorvane(std::vector<std::string> Arguments, std::optional<std::size_t> AddressSpace) {
    // A sanitizer such as AddressSanitizer reserves far more address space than the tests' limits
    // grant, so a limited run takes the other program.
    std::string Program = AddressSpace ? ORDINARY_QUORVANE : SANITIZED_QUORVANE;
    std::vector<char*> CommandLine{Program.data()};
    // By reference, because the pointers must lead into strings that live until execv.
    for (std::string& Argument : Arguments) {
        CommandLine.push_back(Argument.data());
    }
    CommandLine.push_back(nullptr);

    const pid_t Child = fork();
    Require(Child >= 0, "fork");
    if (Child == 0) {
        if (AddressSpace) {
            const rlimit Limit{*AddressSpace, *AddressSpace};
            setrlimit(RLIMIT_AS, &Limit);
        }
        if (Redirect(STDOUT_FILENO, "stdout.txt") && Redirect(STDERR_FILENO, "stderr.txt")) {
            execv(Program.c_str(), CommandLine.data());
        }
        // Reached only if redirection or execv failed. _exit keeps the child from running the test
        // program's exit handlers, and 127 matches neither Success nor Failure.
        _exit(127);
    }

    int Status = 0;
    Require(waitpid(Child, &Status, 0) == Child, "waitpid");
    // A run ended by a signal gets 128 plus its number, so signal 11 reads as 139.
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status),
            ReadText("stdout.txt"), ReadText("stderr.txt")};
}

Bytes Convert(const Bytes& BMP) {
    WriteFile("in.bmp", BMP);
    // Without this, a failed run could leave an earlier cel to be taken for the new one.
    std::filesystem::remove("out.cel");
    EXPECT_EQ(RunQuorvane({"in.bmp", "out.cel"}), Success());
    return ReadFile("out.cel");
}

void InScratchDirectory::SetUp() {
    std::string Name = std::filesystem::temp_directory_path() / "quorvane-XXXXXX";
    // mkdtemp replaces the six X's in Name itself.
    Require(mkdtemp(Name.data()) != nullptr, Name);
    Scratch = std::filesystem::absolute(Name);
    std::filesystem::current_path(Scratch);
}

void InScratchDirectory::TearDown() {
    // Leaves the directory first, or the process would be left with a current directory that no
    // longer exists.
    std::filesystem::current_path(Home);
    std::filesystem::remove_all(Scratch);
}
