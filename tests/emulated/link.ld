/* The check as one flat image at 0x10000; what it computes lies at 2 MiB. */
ENTRY(entry)
SECTIONS {
  . = 0x10000;
  .text : { *(.text.entry) *(.text*) }
  .rodata : { *(.rodata*) }
  .data : { *(.data*) }
  .bss : { check_bss_start = .; *(.bss*) *(COMMON) check_bss_end = .; }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
