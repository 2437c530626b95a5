# FEEDER.COM: runs a program with its keyboard taken from a script, and
# keeps the screen as it was at every key read.
#
#   FEEDER program
#
# KEYS.BIN in the current directory holds the script: 16-bit key codes,
# low byte first, as the BIOS gives them (scan code x 256 + ASCII code).
# While the program runs, interrupt 16h answers
#   function 01h (key waiting): the next key of the script, ZF clear;
#   function 00h (read key):    first writes the 4,000 bytes of text memory
#                               to the next file S0000.SCR, S0001.SCR, ...,
#                               then takes the next key of the script;
# and passes every other function on to the BIOS. When the program asks for
# a key after the last one, it is ended with status 250 (keys ran out).
# After the program has ended, the screen is written once more, to the next
# numbered file; FREE.BIN receives the size of the largest free block of
# memory (in paragraphs, 16-bit, low byte first) just before the program
# started and again after it ended; and FEEDER ends with the program's
# status: 0 to 255, or
#   253  the program ended by Ctrl-C, a critical error or staying resident
#   254  KEYS.BIN cannot be read
#   255  the program cannot be started
#
# Built with the DOS toolchain as a flat .COM (feeder.ld); 8086 code.

        .code16
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        mov     $stack_top, %sp

        # A .COM owns all free memory: give back what lies past the feeder,
        # so that the program can be loaded.
        mov     $__feeder_paragraphs, %bx
        mov     $0x4a, %ah
        int     $0x21

        # The program's name: the first word of the command tail.
        mov     $0x81, %si
1:      lodsb
        cmp     $' ', %al
        je      1b
        cmp     $0x09, %al
        je      1b
        dec     %si
        mov     %si, program_name
2:      lodsb
        cmp     $' ', %al
        jbe     3f
        jmp     2b
3:      movb    $0, -1(%si)

        # The script.
        mov     $0x3d00, %ax
        mov     $keys_name, %dx
        int     $0x21
        jc      .Lno_script
        mov     %ax, %bx
        mov     $0x3f, %ah
        mov     $KEYS_BYTES, %cx
        mov     $keys, %dx
        int     $0x21
        jc      .Lno_script
        and     $0xfffe, %ax
        add     $keys, %ax
        mov     %ax, keys_end
        mov     $0x3e, %ah
        int     $0x21

        # Text memory of the adapter in use.
        mov     $0x0f, %ah
        int     $0x10
        cmp     $7, %al
        jne     4f
        movw    $0xb000, video_segment
4:
        # Interrupt 16h to the feeder.
        mov     $0x3516, %ax
        int     $0x21
        mov     %bx, old_int16
        mov     %es, old_int16 + 2
        push    %ds
        pop     %es
        mov     $0x2516, %ax
        mov     $int16, %dx
        int     $0x21

        call    largest_free
        mov     %bx, free_before

        # Run the program, with an empty command tail and our own FCBs.
        mov     %cs, exec_tail + 2
        mov     %cs, exec_fcb1 + 2
        mov     %cs, exec_fcb2 + 2
        mov     %sp, saved_sp
        mov     program_name, %dx
        mov     $exec_block, %bx
        mov     $0x4b00, %ax
        int     $0x21
        cli
        mov     %cs, %bp
        mov     %bp, %ss
        mov     %cs:saved_sp, %sp
        sti
        mov     %bp, %ds
        mov     %bp, %es
        cld
        pushf

        # Interrupt 16h back to the BIOS.
        push    %ds
        lds     old_int16, %dx
        mov     $0x2516, %ax
        int     $0x21
        pop     %ds

        popf
        jc      .Lcannot_run
        call    largest_free
        mov     %bx, free_after
        mov     $0x4d, %ah
        int     $0x21
        test    %ah, %ah
        jz      5f
        mov     $253, %al
5:      push    %ax
        call    dump_screen
        call    write_free
        pop     %ax
        mov     $0x4c, %ah
        int     $0x21

.Lno_script:
        mov     $0x4cfe, %ax
        int     $0x21
.Lcannot_run:
        mov     $0x4cff, %ax
        int     $0x21

# BX: the paragraphs of the largest free block.
largest_free:
        mov     $0xffff, %bx
        mov     $0x48, %ah
        int     $0x21
        ret

# Writes free_before and free_after to FREE.BIN. DS = CS.
write_free:
        mov     $0x3c00, %ax
        xor     %cx, %cx
        mov     $free_name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        mov     $4, %cx
        mov     $free_before, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3e, %ah
        int     $0x21
1:      ret

# Writes the text memory to the next numbered file. DS = CS.
dump_screen:
        mov     $0x3c00, %ax
        xor     %cx, %cx
        mov     $screen_name, %dx
        int     $0x21
        jc      2f
        mov     %ax, %bx
        push    %ds
        mov     video_segment, %ds
        xor     %dx, %dx
        mov     $4000, %cx
        mov     $0x40, %ah
        int     $0x21
        pop     %ds
        mov     $0x3e, %ah
        int     $0x21
2:      mov     $screen_name + 4, %si
3:      incb    (%si)
        cmpb    $'9', (%si)
        jbe     4f
        movb    $'0', (%si)
        dec     %si
        cmp     $screen_name, %si
        jne     3b
4:      ret

# The interrupt 16h handler.
int16:
        cmp     $0x00, %ah
        je      .Lread_key
        cmp     $0x01, %ah
        je      .Lkey_waiting
        ljmp    *%cs:old_int16

.Lkey_waiting:
        push    %bp
        mov     %sp, %bp
        push    %si
        mov     %cs:next_key, %si
        cmp     %cs:keys_end, %si
        jae     .Lran_out
        mov     %cs:(%si), %ax
        andw    $0xffbf, 6(%bp)         # ZF clear in the caller's flags
        pop     %si
        pop     %bp
        iret

.Lread_key:
        sti                             # files are written from here
        push    %ds
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %cs
        pop     %ds
        mov     next_key, %si
        cmp     keys_end, %si
        jae     .Lran_out
        call    dump_screen
        mov     next_key, %si
        lodsw
        mov     %si, next_key
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %ds
        iret

.Lran_out:
        mov     $0x4cfa, %ax            # ends the program, not the feeder
        int     $0x21

        .section .data, "aw", @progbits
keys_name:      .asciz  "KEYS.BIN"
screen_name:    .asciz  "S0000.SCR"
free_name:      .asciz  "FREE.BIN"
video_segment:  .word   0xb800
next_key:       .word   keys
keys_end:       .word   keys
exec_block:     .word   0                       # the feeder's environment
exec_tail:      .word   empty_tail, 0
exec_fcb1:      .word   empty_fcb, 0
exec_fcb2:      .word   empty_fcb, 0
empty_tail:     .byte   0, 0x0d
empty_fcb:      .byte   0
                .ascii  "           "
                .fill   24, 1, 0

        .section .bss, "aw", @nobits
        .set    KEYS_BYTES, 4000
program_name:   .skip   2
old_int16:      .skip   4
free_before:    .skip   2
free_after:     .skip   2
saved_sp:       .skip   2
keys:           .skip   KEYS_BYTES
                .skip   512
stack_top:

        .section .note.GNU-stack, "", @progbits
