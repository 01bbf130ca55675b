// fendrel-seed <path> [--plain]: writes a seeded data file for benchmarks and for trying
// the program with a full register. Encrypted with the configured key unless --plain.

#include "SeedData.h"

#include "core/TheCore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool plain = arguments.removeAll(QStringLiteral("--plain")) > 0;
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: fendrel-seed <path> [--plain]\n");
        return 2;
    }
    const seed::SeedOptions options;
    const seed::SeedResult result =
        seed::CreateSeededFile(arguments.first(), plain ? QString() : TheCore::DatabaseKey(), options);
    if (!result.ok) {
        std::fprintf(stderr, "fendrel-seed: %s: %s\n", qPrintable(arguments.first()),
                     qPrintable(result.error));
        return 1;
    }
    std::printf("%s: %d contacts, %d keys, %d leases (%d open), %s, in %lld ms\n",
                qPrintable(arguments.first()), options.contacts, options.keys, options.leases,
                options.openLeases, plain ? "plain SQLite" : "encrypted",
                static_cast<long long>(result.milliseconds));
    return 0;
}
