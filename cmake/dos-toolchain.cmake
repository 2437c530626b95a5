# Builds LANGUIDE.EXE for a PC with a 386 or later under DOS: the host's g++
# making 16-bit real-mode code (-m16, which needs the g++-multilib package;
# scripts/setup-dos installs it), freestanding, with no library linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(LANGUIDE_DOS ON CACHE BOOL "Build the DOS program" FORCE)

# -march=i386: no later instruction (cmov hangs a 386), checked again by the
#   assembler (-Wa,-march=i386) and by a test on the binary.
# -mpreferred-stack-boundary=2: 4-byte stack alignment; the stack is small.
# -fno-tree-loop-distribute-patterns: loops stay loops, so the memory
#   functions of the runtime cannot become calls to themselves.
# -fno-threadsafe-statics, -fno-use-cxa-atexit: no runtime behind statics.
# The assembler wrapper that the C++ code needs is added in CMakeLists.txt,
#   not here: these flags reach only a build folder's first configuration.
set(LANGUIDE_DOS_FLAGS
  "-m16 -march=i386 -Wa,-march=i386 -ffreestanding -fno-exceptions -fno-rtti"
  "-fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables"
  "-fno-stack-protector -fno-threadsafe-statics -fno-use-cxa-atexit"
  "-mpreferred-stack-boundary=2 -fno-tree-loop-distribute-patterns"
  "-ffunction-sections -fdata-sections")
string(JOIN " " LANGUIDE_DOS_FLAGS ${LANGUIDE_DOS_FLAGS})
set(CMAKE_CXX_FLAGS_INIT "${LANGUIDE_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -Wa,-march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--no-check-sections -Wl,--build-id=none")

# Nothing links on its own without the start-up code: test compiles only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
