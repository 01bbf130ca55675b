#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C, a closed terminal) would end the
// program on the spot and leave behind what its ending removes. Here they are handed to the
// event loop instead, which ends the program the normal way.

namespace platform {

// From now on each of the three signals ends every running event loop as
// QCoreApplication::exit(0) does: nothing is asked, an open sheet's exec() returns as if
// it had been cancelled, and the program goes on to its normal end. A signal the program
// was started to ignore (nohup) stays ignored. Call once, from the main thread, after the
// application object exists; a signal that comes before its main event loop runs takes
// effect once it does.
void EndOnTerminationSignals();

} // namespace platform
