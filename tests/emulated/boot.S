# The boot sector of the emulated machine: loads the check (from sector 1
# on, 256 KiB) to 0x10000, maps the first 1 GiB onto itself with 2 MiB
# pages, goes from real mode straight to long mode and jumps to the check.
    .code16
    .text
    .globl _start
_start:
    cli
    xor %ax, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov $0x7c00, %sp
    mov %dl, drive
    mov $8, %cx                # 8 reads of 64 sectors
1:  push %cx
    mov $0x42, %ah             # extended read, by sector number
    mov drive, %dl
    mov $packet, %si
    int $0x13
    jc fail
    addw $0x800, packet_segment
    addl $64, packet_sector
    pop %cx
    loop 1b

    # PML4 at 0x1000, PDPT at 0x2000, PD at 0x3000.
    mov $0x1000, %di
    xor %eax, %eax
    mov $0x1800, %cx
    rep stosw
    movl $0x2003, 0x1000
    movl $0x3003, 0x2000
    mov $0x3000, %di
    mov $0x83, %eax            # present, writable, 2 MiB
    mov $512, %cx
2:  movl %eax, (%di)
    add $0x200000, %eax
    add $8, %di
    loop 2b

    lgdt gdt_pointer
    mov %cr4, %eax
    or $0x20, %eax             # PAE
    mov %eax, %cr4
    mov $0x1000, %eax
    mov %eax, %cr3
    mov $0xC0000080, %ecx      # EFER
    rdmsr
    or $0x100, %eax            # long mode
    wrmsr
    mov %cr0, %eax
    or $0x80000001, %eax       # paging, protection
    mov %eax, %cr0
    ljmpl $0x08, $long_mode
fail:
    mov $'!', %al
    out %al, $0xe9
    hlt

    .code64
long_mode:
    mov $0x10, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov $0x90000, %rsp
    mov $0x10000, %rax
    jmp *%rax

    .code16
    .p2align 3
gdt:
    .quad 0
    .quad 0x00209A0000000000   # code, 64-bit
    .quad 0x0000920000000000   # data
gdt_pointer:
    .word gdt_pointer - gdt - 1
    .long gdt
packet:
    .byte 0x10, 0
    .word 64
    .word 0
packet_segment:
    .word 0x1000
packet_sector:
    .long 1, 0
drive:
    .byte 0
    .org 510
    .byte 0x55, 0xaa
