#pragma once
// A data file filled like a register that has been in use for years: contacts, keys and
// a long lease history with a few thousand keys out. The content depends only on the
// options, so an encrypted file and its plain copy hold the same rows.

#include <QDateTime>
#include <QString>

namespace seed {

struct SeedOptions {
    int contacts = 10000;
    int keys = 10000;
    int leases = 100000;
    int openLeases = 2000; // at most one per key; their keys have status 1
    quint32 seed = 20240611;
    // The moment the open leases' estimated end dates gather around. Invalid: today at
    // noon, by the program's clock.
    QDateTime now;
};

struct SeedResult {
    bool ok = false;
    QString error;
    qint64 milliseconds = 0;
};

// Creates a new data file at path with the program's own creation statements and fills it
// in one transaction. An empty key gives a plain SQLite file. Never touches a file that
// already exists.
SeedResult CreateSeededFile(const QString& path, const QString& key, const SeedOptions& options = {});

} // namespace seed
