/* FLAT.IMG's program: one segment from offset 0, the boot sector first. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .image 0 :
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    *(.codedata)
    *(.rodata .rodata.* .data .data.*)
    . = ALIGN(512);
  }
  __image_sectors = SIZEOF(.image) / 512;
  __load_command = 0x0200 + __image_sectors - 1;   /* read that many sectors */
  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) }
}
ASSERT(__image_sectors <= 18, "FLAT.IMG: the program does not fit on the first track")
ASSERT(__bss_end <= 0x8000, "FLAT.IMG: the program reaches the stack")
