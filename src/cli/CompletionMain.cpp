// bmputil-completion FILE: writes the bash completion of bmputil-cli into FILE. The build runs it, so the
// completion the package installs always follows the command line's table of options.

#include <cstdio>
#include <exception>
#include <string>

#include "cli/CliOptions.h"
#include "support/OutputFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmputil-completion FILE\n");
        return 2;
    }
    try {
        const std::string script = bmputil::bashCompletion();
        bmputil::OutputFile file(argv[1], argv[1]);
        file.write(std::span(reinterpret_cast<const unsigned char*>(script.data()), script.size()));
        file.commit();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bmputil-completion: %s\n", error.what());
        return 1;
    }
    return 0;
}
