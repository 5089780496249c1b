#include "geo/SqliteStop.h"

#include <sqlite3.h>

#include "support/StopRequest.h"

namespace bmputil {
namespace {

constexpr int kStepsBetweenLooks = 10000;  // well under a millisecond of a query's work

int interruptOnStop(void*) {
    return stopSignal() != 0 ? 1 : 0;
}

int watchConnection(sqlite3* connection, const char**, const struct sqlite3_api_routines*) {
    sqlite3_progress_handler(connection, kStepsBetweenLooks, &interruptOnStop, nullptr);
    return SQLITE_OK;
}

}  // namespace

void watchSqliteStops() {
    // Registered once per process: SQLite keeps the list, and a second entry of the same function is ignored.
    static const int registered = sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchConnection));
    (void)registered;
}

}  // namespace bmputil
