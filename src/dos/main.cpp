// LANGUIDE.EXE's entry. The DOS program takes no arguments and ignores any
// given; every end of the process passes through the platform.
#include "app/app.h"
#include "pc/pc.h"

int main() { pc::EndProcess(LanguideMain()); }
