// Returns 0 and does nothing else.
int kernel_placeholder() { return 0; }
