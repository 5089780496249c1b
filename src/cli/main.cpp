// bmputil-cli: cuts a map picture into tiles and writes mapinfo.dat, as the window's Create Map does.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "angle/AngleUnit.h"
#include "cli/CliOptions.h"
#include "cli/ErrorWords.h"
#include "cli/PlanReport.h"
#include "cli/ProgressBar.h"
#include "cli/TileReport.h"
#include "mapgen/GeoModuleLoader.h"
#include "mapgen/OpenedSource.h"
#include "mapgen/PreparedRun.h"
#include "support/Exceptions.h"
#include "support/MessageText.h"
#include "support/NumberText.h"
#include "support/StopRequest.h"
#include "support/UserMessage.h"

namespace bmputil {
namespace {

constexpr const char* kProgram = "bmputil-cli";

extern "C" void onStopSignal(int signal) {
    requestStop(signal);
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the run to stop: the long steps look at the request
// within a moment, and every file on disk stays whole (each is renamed into place once complete), with
// mapinfo.dat not written. Installed before anything else, so that no such signal ends the program half
// way. A signal the program was started to ignore (a background job's SIGINT) stays ignored. A closed
// standard output is a write error, not a SIGPIPE that ends the program; a file grown past the size limit
// (ulimit -f) is a write error naming the file, not a SIGXFSZ that ends it with a temporary file left.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Text for standard output; a failure to write it (a full disk, a closed pipe) is an error too.
int printOut(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: write error\n", kProgram);
        return 1;
    }
    return 0;
}

// Prints the run's warnings to standard error and gives their texts; with --strict, a request with
// warnings ends here, before anything is written.
std::vector<std::string> warnAbout(const RunCommand& command, const PreparedRun& run, Language language) {
    std::vector<std::string> texts;
    for (const RequestWarning& warning : run.warnings) {
        texts.push_back(warning.text.in(language));
        std::fprintf(stderr, "warning: %s\n", texts.back().c_str());
    }
    if (command.strict && !texts.empty()) throw EWarningsRefused();
    return texts;
}

// The points and fit of a run placed by control points, in the report's words: text for people or a JSON
// value; empty for any other run.
std::string pointsReport(const MapRequest& request, const OpenedSource& opened, bool json,
                         Language language) {
    const auto* placed = std::get_if<ControlPoints>(&request.placement);
    if (placed == nullptr || !opened.pointFit) return {};
    return json ? pointsJson(placed->points, *opened.pointFit, language)
                : pointsText(placed->points, *opened.pointFit, language);
}

// Keeps the points with their residuals and the world file of the fit, as the options ask.
void keepPoints(const RunCommand& command, const MapRequest& request, const OpenedSource& opened) {
    const auto* placed = std::get_if<ControlPoints>(&request.placement);
    if (placed == nullptr || !opened.pointFit) return;
    if (command.savePoints)
        geoFunctions().writePointsFile(*command.savePoints, placed->points, &*opened.pointFit);
    if (command.saveWorldFile)
        geoFunctions().writeWorldFile(worldFileOf(command.request.fileName), *opened.pointFit);
}

int cut(const RunCommand& command) {
    const Language language = languageFromEnvironment();
    MapRequest request = command.mapRequest();
    if (auto* service = std::get_if<TileService>(&request.source))
        service->userAgent = std::string("bmputil/") + BMPUTIL_VERSION;
    FetchBar fetchBar(!command.quiet && ::isatty(STDERR_FILENO) == 1);
    // A dry run over a tile service fetches nothing: it lists the service's levels and plans the level used.
    OpenedSource opened = open(
        request,
        [language](const LocalizedText& notice) {
            std::fprintf(stderr, "%s: %s\n", kProgram, notice.in(language).c_str());
        },
        [&fetchBar](const FetchProgress& progress) {
            fetchBar.update(progress);
            throwIfStopRequested();
        },
        command.dryRun ? TileFetch::PlanOnly : TileFetch::Fetch);
    PreparedRun run = prepare(request, opened);
    throwIfStopRequested();
    const std::vector<std::string> warnings = warnAbout(command, run, language);
    if (command.dryRun) {
        // A dry run tells the floating-point fault of mapinfo.dat that the run would raise, and shows no plan
        // then.
        if (run.plan.mapInfoFailure) std::rethrow_exception(run.plan.mapInfoFailure);
        if (command.json)
            return printOut(planJson(run.plan, command.outDir, warnings, false,
                                     pointsReport(request, opened, true, language)));
        const auto* package = std::get_if<TilePackage>(&request.source);
        const std::string levels = opened.tilePlan ? levelsText(*opened.tilePlan)
                                   : package ? packageLevelsText(packageLevelsOf(*package), package->zoom)
                                             : std::string();
        return printOut(levels + planText(run.plan, command.outDir) +
                        pointsReport(request, opened, false, language));
    }
    keepPoints(command, request, opened);
    ProgressBar bar(!command.quiet && ::isatty(STDERR_FILENO) == 1);
    run.lastTileWanted = false;  // nothing shows it
    throwIfStopRequested();
    write(
        run, [&bar](int done, int total) { bar.update(done, total); }, [] { return stopSignal() != 0; });
    if (command.json)
        return printOut(planJson(run.plan, command.outDir, warnings, true,
                                 pointsReport(request, opened, true, language)));
    return command.quiet ? 0 : printOut(pointsReport(request, opened, false, language));
}

struct Dispatch {
    int operator()(const RunCommand& run) const { return cut(run); }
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

// Reports an error that ended the program and gives the exit status. A run stopped by a signal ends by that
// signal once its message is out, so that the shell sees 130 (SIGINT), 143 (SIGTERM) or 129 (SIGHUP) and a
// script that ran the program stops too.
int fail(const std::exception& error) {
    const std::string text = withFullStop(userMessage(error, languageFromEnvironment(), commandLineWords));
    std::fprintf(stderr, "%s\n", text.c_str());
    const int signal = stopSignal();
    if (signal == 0 || dynamic_cast<const EAbort*>(&error) == nullptr) return 1;
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
}

}  // namespace
}  // namespace bmputil

int main(int argc, char** argv) {
    bmputil::stopOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return std::visit(bmputil::Dispatch{}, bmputil::parseCommandLine(args));
    } catch (const std::exception& e) {
        return bmputil::fail(e);
    }
}
