/* Preloaded into the address-sanitizer run of the tests: libraries stay mapped to the end of the
   process. Mesa unloads its driver while the process exits, before the leak check runs, and
   the check would then see the driver's live allocations as leaks of unknown origin, their
   roots gone with the driver's data. Kept loaded, they are either reachable or name it. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
