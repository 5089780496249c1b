#pragma once
// Stops that reach into SQLite: a tile package's queries (an MBTiles `tiles` view may be any query, one that
// never ends among them) run inside GDAL, which offers no way to interrupt them. SQLite calls a progress
// handler every few thousand steps of every query on a connection that has one; from the first call of
// watchSqliteStops on, every connection opened in the process (GDAL's included) gets one that interrupts
// the query once a stop has been asked for. Only src/geo includes this.

namespace bmputil {

void watchSqliteStops();

}  // namespace bmputil
