/*
 * Prints the banner, then turns the result of converting the first argument into the second into
 * the exit status.
 */
#include "cel_writer.h"

#include <cstdio>

namespace {

void ShowUsage() {
    std::printf("Usage: Quorvane Infile.bmp Outfile.cel\n");
}

} // namespace

int main(int ArgumentCount, char* Arguments[]) {
    std::printf("Quorvane v0.6a\n");
    std::printf("\tBy Orlevan\n");

    if (ArgumentCount < 3) {
        ShowUsage();
        return 1;
    }
    return ConvertToCel(Arguments[1], Arguments[2]) ? 0 : 1;
}
