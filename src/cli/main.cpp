// bmputil-cli: cuts a map picture into tiles and writes mapinfo.dat, as the window's Create Map does.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "angle/AngleUnit.h"
#include "cli/CliOptions.h"
#include "cli/ProgressBar.h"
#include "mapgen/CreateMap.h"
#include "picture/BmpFileSource.h"
#include "support/Exceptions.h"
#include "support/MessageText.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

constexpr const char* kProgram = "bmputil-cli";

// Text for standard output; a failure to write it (a full disk, a closed pipe) is an error too.
int printOut(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: write error\n", kProgram);
        return 1;
    }
    return 0;
}

struct Dispatch {
    int operator()(const RunCommand& run) const {
        const std::unique_ptr<TileSource> source = openTileSource(run.request.fileName);
        ProgressBar bar(!run.quiet && ::isatty(STDERR_FILENO) == 1);
        createMap(run.request, *source, run.outDir, [&bar](int done, int total) { bar.update(done, total); });
        return 0;
    }
    int operator()(const ToDegreesCommand& command) const {
        return printOut(formatShortest(DmsToDegrees(command.text.c_str())) + "\n");
    }
    int operator()(const HelpCommand&) const { return printOut(helpText()); }
    int operator()(const VersionCommand&) const {
        return printOut(std::string(kProgram) + " (bmputil) " + BMPUTIL_VERSION + "\n");
    }
    int operator()(const UsageError& error) const {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                     error.reason.c_str(), kProgram);
        return 2;
    }
};

}  // namespace
}  // namespace bmputil

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return std::visit(bmputil::Dispatch{}, bmputil::parseCommandLine(args));
    } catch (const bmputil::Exception& e) {
        const bmputil::Language language = bmputil::languageFromEnvironment();
        std::fprintf(stderr, "%s\n", bmputil::withFullStop(e.message(language)).c_str());
        return 1;
    }
}
