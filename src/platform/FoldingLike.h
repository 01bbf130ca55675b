#pragma once
// SQL's LIKE with case ignored for every letter, not only for ASCII as SQLite's own does.
// It replaces the built-in like() on a connection, so "x LIKE y" and "x LIKE y ESCAPE z"
// keep their meaning and only the case rule changes. '%' matches any run and '_' any one
// character; the matcher never backtracks more than once per character, so no pattern
// can make a search cost more than (text length) x (pattern length).

struct sqlite3;

namespace platform {

// Registers like(pattern, text) and like(pattern, text, escape) on the connection.
bool RegisterFoldingLike(sqlite3* db);

} // namespace platform
