/* Test programs: text at the usual DOL load address, data after it. The
   same executable runs under qemu-ppc and, converted to a DOL, translated. */
ENTRY(_start)
PHDRS { text PT_LOAD FLAGS(5); data PT_LOAD FLAGS(6); }
SECTIONS {
  . = 0x80003100;
  .text : { *(.text.entry) *(.text .text.*) } :text
  . = ALIGN(4096);
  .data : { *(.rodata .rodata.* .data .data.* .sdata .sdata.* .sdata2 .sdata2.* .got .got2) } :data
  .bss : { *(.sbss .sbss.* .bss .bss.* COMMON) } :data
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
