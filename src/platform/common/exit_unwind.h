// The end of a run as a tool meets it: diskpack runs the system's readers
// as a library, and a stop of theirs must come back to it instead of ending
// the process.  While exit unwinding is on, host_exit throws HostExit
// instead of exiting (the test double always throws).
#pragma once

// What host_exit throws where the end of a run unwinds.
struct HostExit {
    int code;
};

// Turns exit unwinding on or off (off at the start).
void set_exit_unwinds(bool on);

// Whether host_exit throws HostExit{code} now.
bool exit_unwinds();
