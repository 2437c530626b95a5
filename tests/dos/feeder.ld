/* FEEDER.COM: a flat .COM, loaded at offset 100h of its segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .text 0x100 :
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    *(.rodata .rodata.* .data .data.*)
  }
  .bss (NOLOAD) : { *(.bss .bss.*) }
  __feeder_paragraphs = (. + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(. <= 0xFF00, "FEEDER.COM: too large")
