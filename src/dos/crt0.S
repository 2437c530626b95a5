# The start of LANGUIDE.EXE. DOS enters here with CS:IP and SS:SP taken from
# the .EXE header: CS the code segment, SS the data segment (near data, heap
# and stack), DS and ES the program segment prefix.
#
# The compiled code is 16-bit code that uses the 386's 32-bit registers, so
# the processor is checked first, with 8086 instructions only.

        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        # On an 8086 flags bits 12 to 15 always read as 1; on a 286 in real
        # mode they always read as 0. A 386 lets bits 12 to 14 be set.
        pushf
        pop     %dx                     # the flags as DOS left them
        mov     %dx, %ax
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lnot386
        mov     %dx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %dx
        popf
        test    $0x7000, %ax
        jz      .Lnot386

        # One segment for data, heap and stack: DS = ES = SS, as the
        # compiler's code expects. The upper half of ESP stays 0.
        cli
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %ax, %es
        movl    $__stack_top, %esp
        sti
        cld
        xorl    %ebp, %ebp

        # Ctrl-C met by DOS during a call would end the program with the
        # screen still taken, and a critical error (a diskette not ready)
        # would ask "Abort, Retry, Fail" on top of it. Ctrl-C is ignored; a
        # critical error fails the call, so that a help file that cannot be
        # read counts as one that cannot be opened. DOS puts both vectors
        # back when the program ends.
        push    %cs
        pop     %ds
        mov     $.Lignore_break, %dx
        mov     $0x2523, %ax
        int     $0x21
        mov     $.Lfail_call, %dx
        mov     $0x2524, %ax
        int     $0x21
        push    %ss
        pop     %ds

        # Zero the static storage that the file does not carry (with 32-bit
        # addresses, as every string instruction of the program).
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xor     %al, %al
        addr32 rep stosb

        # The heap, and flat addressing where the processor allows it.
        calll   StartPlatform

        # Static constructors, in link order.
        mov     $__init_array_start, %si
.Lconstruct:
        cmp     $__init_array_end, %si
        jae     .Lmain
        calll   *(%si)
        add     $4, %si
        jmp     .Lconstruct

.Lmain:
        calll   main
        mov     $0x4c, %ah              # main never returns; if it did, its
        int     $0x21                   # status in AL ends the process

.Lignore_break:
        iret
.Lfail_call:
        mov     $3, %al
        iret

.Lnot386:
        mov     %ss, %ax
        mov     %ax, %ds
        mov     $.Lnot386_message, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c07, %ax
        int     $0x21

        .section .rodata
.Lnot386_message:
        .ascii  " LANGUIDE needs a 386 or later !\r\n$"

        .section .note.GNU-stack, "", @progbits
