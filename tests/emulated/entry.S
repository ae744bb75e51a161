# The check's first instructions, at 0x10000: SSE and XSAVE on, XCR0 set to
# XCR0_STATE (the x87, SSE and AVX state, and the AVX-512 state when the
# build asks for it), crc32_check(), then a triple fault, which ends the
# emulation.
    .section .text.entry, "ax"
    .globl entry
entry:
    mov %cr0, %rax
    and $~4, %rax              # no x87 emulation
    or $2, %rax                # monitor the coprocessor
    mov %rax, %cr0
    mov %cr4, %rax
    or $(1 << 9 | 1 << 10 | 1 << 18), %rax   # OSFXSR, OSXMMEXCPT, OSXSAVE
    mov %rax, %cr4
    xor %ecx, %ecx
    mov $XCR0_STATE, %eax
    xor %edx, %edx
    xsetbv
    call crc32_check
    lidt no_idt
    int3
no_idt:
    .word 0
    .quad 0
    .section .note.GNU-stack, "", @progbits
