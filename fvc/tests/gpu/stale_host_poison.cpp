// Linked into the stale-host copy of the compute library only: every host copy of a field that a
// kernel changes is poisoned until it is pulled, so a host routine of the program that reads a
// stale copy computes NaN (or indexes out of range) instead of quietly using old values.
extern "C" bool fvc_poison_stale_host_copies() { return true; }
