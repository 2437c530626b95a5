#include "app/app.h"
#include "pc/pc.h"

// Every end of the process passes through the platform, which gives the
// terminal back first.
int main() { pc::EndProcess(LanguideMain()); }
