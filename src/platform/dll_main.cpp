// The DLL's entry point. The real entry is the C runtime's own
// DllMainCRTStartup: on process and thread attach it starts the C and C++
// runtime (its start-up code, static constructors, thread-local storage)
// and refuses the load when that fails; on detach it shuts the runtime down.
// It calls DllMain in between. The filter keeps no state of its own, so
// there is nothing more to set up or tear down: DllMain only agrees.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
