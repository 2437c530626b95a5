# Flat real mode: the segment limits of DS, ES and SS raised to 4 GB, so that
# the compiled code's 32-bit offsets reach all of conventional memory above
# the data segment while the processor stays in real mode.
#
# A 386 in real mode keeps the limit of each segment register in a hidden
# part that loading the register in real mode does not change. Setting the
# limits means a moment in protected mode: load a descriptor of 4 GB, come
# back, load the real-mode segments again. Anything that passes through
# protected mode itself (a BIOS block move, a disk cache copying to extended
# memory) comes back with limits of 64 KB, and may do so from an interrupt at
# any time. The next access past 64 KB then faults: exception 13 (general
# protection) or, through SS, exception 12 (stack). In real mode these use
# the vectors of interrupts 0Dh and 0Ch, which the PC shares with IRQ 5 and
# IRQ 4; so the handlers here ask the interrupt controller which it is, pass
# a hardware interrupt on, and after a fault raise the limits again and
# return to the faulting instruction, which then runs.
#
# Only for real mode: in virtual 8086 mode (under a memory manager or a
# multitasker) none of this may run; the caller checks first (FlatPossible).
#
# The code keeps its variables in its own segment (CS), so that it works
# from whatever DS the fault found. Callable from the compiled code (32-bit
# calls, cdecl): FlatPossible, StartFlat, EndFlat.

        .code16
        .text

        .set    FLAT_SELECTOR, 8        # descriptors in gdt below
        .set    SMALL_SELECTOR, 16
        .set    PIC_COMMAND, 0x20       # the master interrupt controller
        .set    PIC_READ_REQUESTS, 0x0a
        .set    PIC_READ_IN_SERVICE, 0x0b
        .set    IRQ4_BIT, 0x10
        .set    IRQ5_BIT, 0x20

# bool FlatPossible(): true in real mode, false in virtual 8086 mode (the
# protection-enable bit of the machine status word, which SMSW reads in
# either mode).
        .globl  FlatPossible
FlatPossible:
        smsw    %ax
        not     %ax
        and     $1, %eax
        retl

# void StartFlat(): takes interrupts 0Ch and 0Dh and raises the limits,
# noting whether they were raised already: a byte just past 64 KB is read
# through DS and through SS, and a fault there (which the handlers count)
# shows a limit of 64 KB.
        .globl  StartFlat
StartFlat:
        pushal
        push    %es
        xorl    %eax, %eax              # the GDT's linear address
        mov     %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, %cs:gdt_pointer + 2
        mov     $0x350c, %ax
        int     $0x21
        mov     %bx, %cs:old_int0c
        mov     %es, %cs:old_int0c + 2
        mov     $0x350d, %ax
        int     $0x21
        mov     %bx, %cs:old_int0d
        mov     %es, %cs:old_int0d + 2
        push    %ds
        push    %cs
        pop     %ds
        mov     $stack_fault, %dx
        mov     $0x250c, %ax
        int     $0x21
        mov     $protection_fault, %dx
        mov     $0x250d, %ax
        int     $0x21
        pop     %ds
        movw    $0, %cs:faults
        movl    $0x10000, %ebx
        movb    (%ebx), %al
        movl    %ebx, %ebp
        movb    0(%ebp), %al
        cmpw    $0, %cs:faults
        setne   %cs:found_small
        mov     $FLAT_SELECTOR, %bx
        call    load_limits
        pop     %es
        popal
        retl

# void EndFlat(): the limits of 64 KB again, unless StartFlat found them
# raised, and interrupts 0Ch and 0Dh back to their handlers.
        .globl  EndFlat
EndFlat:
        pushal
        cmpb    $0, %cs:found_small
        je      1f
        mov     $SMALL_SELECTOR, %bx
        call    load_limits
1:
        push    %ds
        lds     %cs:old_int0c, %dx
        mov     $0x250c, %ax
        int     $0x21
        lds     %cs:old_int0d, %dx
        mov     $0x250d, %ax
        int     $0x21
        pop     %ds
        popal
        retl

# Loads DS, ES and SS with the descriptor BX in protected mode and with
# their own values again back in real mode: the limits of the descriptor
# stay. Every register is kept. No stack is used between the two loads of
# SS, and no interrupt can come.
load_limits:
        pushl   %eax
        push    %cx
        push    %dx
        push    %si
        pushf
        mov     %ss, %dx
        mov     %ds, %cx
        mov     %es, %si
        cli
        lgdtl   %cs:gdt_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f                      # the 386 wants a jump after CR0
1:      mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %ss
        andb    $0xfe, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %dx, %ss
        mov     %cx, %ds
        mov     %si, %es
        popf
        pop     %si
        pop     %dx
        pop     %cx
        popl    %eax
        ret

# Interrupt 0Dh: a general protection fault or IRQ 5; interrupt 0Ch: a stack
# fault or IRQ 4. A hardware interrupt is in service at the controller when
# its handler is entered, a fault never is.
protection_fault:
        push    %ax
        mov     $IRQ5_BIT, %ah
        call    in_service
        pop     %ax
        jnz     1f
        call    raise_limits
        iret
1:      ljmp    *%cs:old_int0d

stack_fault:
        push    %ax
        mov     $IRQ4_BIT, %ah
        call    in_service
        pop     %ax
        jnz     1f
        call    raise_limits
        iret
1:      ljmp    *%cs:old_int0c

# ZF clear when the IRQ of bit AH is in service. AL is changed.
in_service:
        mov     $PIC_READ_IN_SERVICE, %al
        out     %al, $PIC_COMMAND
        in      $PIC_COMMAND, %al
        and     %al, %ah
        mov     $PIC_READ_REQUESTS, %al
        out     %al, $PIC_COMMAND
        test    %ah, %ah
        ret

raise_limits:
        incw    %cs:faults
        push    %bx
        mov     $FLAT_SELECTOR, %bx
        call    load_limits
        pop     %bx
        ret

        .section .codedata, "aw", @progbits

# The descriptors: null; flat data (base 0, 4 GB in pages, read and write,
# 16-bit, so that SS keeps using SP); small data (base 0, 64 KB, the same
# otherwise).
        .balign 8
gdt:
        .quad   0
        .word   0xffff, 0
        .byte   0, 0x92, 0x8f, 0
        .word   0xffff, 0
        .byte   0, 0x92, 0x00, 0
gdt_end:
gdt_pointer:
        .word   gdt_end - gdt - 1
        .long   0                       # set by StartFlat
old_int0c:
        .long   0
old_int0d:
        .long   0
faults:                                 # faults met since StartFlat began
        .word   0
found_small:                            # 1: the limits were 64 KB at the start
        .byte   0

        .section .note.GNU-stack, "", @progbits
