#pragma once
// The Ctrl-C handling of an estimation: the first SIGINT only raises a flag
// that the progress window reports at the engine's next cancel poll; a second
// one ends the process as usual.

// Installs the handler (for the rest of the process) and clears the flag.
void InstallCancelHandler();
// True once SIGINT has arrived since InstallCancelHandler.
bool CancelRequested();
