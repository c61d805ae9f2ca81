// Linked only into vellion_unchecked, a build of the program for the tests
// and never installed: safe mode's own path checks and refusals are off
// (platform/SafeMode.h, SafeOwnChecksOff), so a test can show that the
// system's sandbox alone still refuses the same reads, writes and
// connections.
extern "C" bool vl_test_own_checks_off() { return true; }
