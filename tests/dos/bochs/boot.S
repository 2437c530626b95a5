# FLAT.IMG: a diskette that a PC boots to try flat.S where the processor
# enforces segment limits (DOSBox does not). The boot sector loads the rest
# of the image behind itself and runs flat_test.cpp, which reports through
# port E9. One segment holds everything (CS = DS = ES = SS = 07C0h, offsets
# from 0), as the compiled code expects DS = ES = SS.
#
# Also here: what the test needs beside flat.S, each with a fixed length
# where a fault may skip it.

        .code16

# Points interrupt `vector` at `handler` in this segment. AX is changed.
.macro  set_vector vector, handler
        push    %es
        xor     %ax, %ax
        mov     %ax, %es
        movw    $\handler, %es:\vector * 4
        mov     %cs, %es:\vector * 4 + 2
        pop     %es
.endm

        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        ljmp    $0x07c0, $1f
1:      cli
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %ss
        movl    $0xfff0, %esp
        sti
        cld
        # The rest of the image: sectors 2 and on of track 0 (DL holds the
        # drive that the BIOS booted).
        mov     $__load_command, %ax
        mov     $0x0002, %cx
        xor     %dh, %dh
        mov     $512, %bx
        int     $0x13
        jc      .Lhalt
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xor     %al, %al
        addr32 rep stosb
        call    install_dos
        calll   FlatTest
        # Power off (the emulator's shutdown port), or stop here.
        mov     $shutdown, %si
        mov     $0x8900, %dx
2:      lodsb
        test    %al, %al
        jz      .Lhalt
        out     %al, %dx
        jmp     2b
.Lhalt: cli
        hlt
        jmp     .Lhalt
shutdown:
        .asciz  "Shutdown"
        .org    510
        .word   0xaa55

        .text

# The two services of interrupt 21h that flat.S calls: 25h (set vector AL
# to DS:DX) and 35h (get vector AL in ES:BX).
install_dos:
        set_vector 0x21, dos
        ret

dos:
        push    %bp
        mov     %sp, %bp
        push    %di
        push    %ds
        push    %ax                     # AH, the service, at -5(%bp)
        movzbw  %al, %di
        shl     $2, %di                 # the vector's place in the table
        mov     %ds, %ax                # the caller's DS, for 25h
        push    $0
        pop     %ds
        cmpb    $0x35, -5(%bp)
        je      1f
        mov     %dx, (%di)
        mov     %ax, 2(%di)
        jmp     2f
1:      mov     (%di), %bx
        mov     2(%di), %es
2:      pop     %ax
        pop     %ds
        pop     %di
        pop     %bp
        iret

# void Report(const char* text): to port E9.
        .globl  Report
Report:
        pushl   %esi
        movl    8(%esp), %esi
1:      movb    (%esi), %al
        test    %al, %al
        jz      2f
        outb    %al, $0xe9
        incl    %esi
        jmp     1b
2:      popl    %esi
        retl

# Faults counted: interrupts 0Ch and 0Dh return past the access that
# faulted, which is one of the five-byte instructions below.
        .set    ACCESS_BYTES, 5
        .globl  InstallProbe, ProbeFaults, ProbeHandler
InstallProbe:
        set_vector 0x0c, ProbeHandler
        set_vector 0x0d, ProbeHandler
        retl
ProbeHandler:
        push    %bp
        mov     %sp, %bp
        addw    $ACCESS_BYTES, 2(%bp)
        incw    %cs:faults
        pop     %bp
        iret
ProbeFaults:
        xorl    %eax, %eax
        mov     %cs:faults, %ax
        retl
faults: .word   0

# Serial port 1's interrupt (IRQ 4, on interrupt 0Ch beside the stack
# fault): RaiseSerialInterrupt has the port ask for it (transmitter empty)
# and waits for it; serial_handler counts it, turns the port's interrupts
# off and ends it at the controller.
        .set    COM1, 0x3f8
        .globl  InstallSerialHandler, RaiseSerialInterrupt, SerialInterrupts
InstallSerialHandler:
        set_vector 0x0c, serial_handler
        retl
serial_handler:
        push    %ax
        push    %dx
        mov     $COM1 + 1, %dx          # no more interrupts from the port
        xor     %al, %al
        out     %al, %dx
        mov     $COM1 + 2, %dx          # the interrupt identified
        in      %dx, %al
        mov     $0x20, %al              # end of interrupt
        out     %al, $0x20
        incw    %cs:serial_count
        pop     %dx
        pop     %ax
        iret
RaiseSerialInterrupt:
        mov     $COM1 + 4, %dx          # OUT2: the port's interrupt to the controller
        mov     $0x08, %al
        out     %al, %dx
        in      $0x21, %al              # IRQ 4 unmasked
        and     $0xef, %al
        out     %al, $0x21
        mov     $COM1 + 1, %dx          # interrupt when the transmitter is empty
        mov     $0x02, %al
        out     %al, %dx
        sti
        movl    $0x100000, %ecx
1:      cmpw    $0, %cs:serial_count
        jne     2f
        addr32 loop 1b
2:      retl
SerialInterrupts:
        xorl    %eax, %eax
        mov     %cs:serial_count, %ax
        retl
serial_count:
        .word   0

# uint32_t ReadData(uint32_t offset), void WriteData(uint32_t offset,
# uint32_t value): through DS. ReadStack, WriteStack: through SS (EBP).
        .globl  ReadData, WriteData, ReadStack, WriteStack
ReadData:
        pushl   %ebx
        movl    8(%esp), %ebx
        xorl    %eax, %eax
        .byte   0x67, 0x66, 0x8b, 0x43, 0x00    # movl 0(%ebx), %eax
        popl    %ebx
        retl
WriteData:
        pushl   %ebx
        movl    8(%esp), %ebx
        movl    12(%esp), %eax
        .byte   0x67, 0x66, 0x89, 0x43, 0x00    # movl %eax, 0(%ebx)
        popl    %ebx
        retl
ReadStack:
        pushl   %ebp
        movl    8(%esp), %ebp
        xorl    %eax, %eax
        .byte   0x67, 0x66, 0x8b, 0x45, 0x00    # movl 0(%ebp), %eax
        popl    %ebp
        retl
WriteStack:
        pushl   %ebp
        movl    8(%esp), %ebp
        movl    12(%esp), %eax
        .byte   0x67, 0x66, 0x89, 0x45, 0x00    # movl %eax, 0(%ebp)
        popl    %ebp
        retl

# uint32_t ReadLinear(uint32_t address): through FS and a small offset, so
# that it works with any limits.
        .globl  ReadLinear
ReadLinear:
        pushl   %ebx
        movl    8(%esp), %ebx
        movl    %ebx, %eax
        shrl    $4, %eax
        mov     %ax, %fs
        andl    $0xf, %ebx
        movl    %fs:(%ebx), %eax
        popl    %ebx
        retl

# void LoseLimits(): what a disk cache may do from an interrupt at any time:
# a BIOS block move (interrupt 15h, function 87h), which passes through
# protected mode and comes back with DS, ES and SS limited to 64 KB. Here it
# copies one word within the boot sector's first bytes, onto itself.
        .globl  LoseLimits
LoseLimits:
        pushal
        push    %es
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax                # the word: the segment's first
        mov     %ax, move_table + 0x12  # source, bits 0 to 15 of its address
        shrl    $16, %eax
        mov     %al, move_table + 0x14
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        mov     %ax, move_table + 0x1a  # target: the same word
        shrl    $16, %eax
        mov     %al, move_table + 0x1c
        push    %ds
        pop     %es
        mov     $move_table, %si
        mov     $1, %cx
        mov     $0x87, %ah
        int     $0x15
        pop     %es
        popal
        retl

# The BIOS's descriptor table for the move: two of its own, the source,
# the target (each 64 KB, data, read and write), two more for itself.
        .balign 8
move_table:
        .quad   0, 0
        .word   0xffff, 0
        .byte   0, 0x93, 0, 0
        .word   0xffff, 0
        .byte   0, 0x93, 0, 0
        .quad   0, 0

        .section .note.GNU-stack, "", @progbits
