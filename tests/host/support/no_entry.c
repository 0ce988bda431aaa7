/* Loads like a filter but offers no VwGetRtns. */
int SwTestNotAFilter(void) { return 0; }
