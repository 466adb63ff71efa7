; COMMAND.COM: the command interpreter as a program, for programs that start one (EXEC of
; %COMSPEC% /C ...). It keeps a small block of its own and hands its command tail to the
; machine's shell, which runs as host code for this process: "/C line" runs the line, anything
; else gives a prompt until EXIT. It ends with the exit code the shell answers with.
;
; Block layout (the shell's code relies on it, src/machine/shell/shell_memory.h):
;   PSP:0000  the PSP and this code, less than 200h bytes
;   PSP:0200  the shell's buffers, in a segment of their own (PSP + 20h), laid out as the first
;             prompt's block past its PSP; the stack at the top, 1800h into that segment
bits 16
cpu 8086
org 0x100

command_interpreter_service equ 0x30
buffer_paragraphs  equ 0x20                  ; where the buffers' segment starts, from the PSP
shell_block_bytes  equ 0x1800                ; the buffers and the stack
block_paragraphs   equ buffer_paragraphs + shell_block_bytes / 16

start:
    mov bx, block_paragraphs                 ; the rest of memory goes to the programs it runs
    mov ah, 0x4A                             ; ES = the PSP
    int 0x21
    jc too_little_memory
    mov ax, cs
    add ax, buffer_paragraphs
    cli
    mov ss, ax                               ; SS names the buffers to the shell
    mov sp, shell_block_bytes
    sti
    int 0xFE
    db command_interpreter_service           ; AL = the exit code
    mov ah, 0x4C
    int 0x21

too_little_memory:
    mov dx, no_memory_text
    mov ah, 0x09
    int 0x21
    mov ax, 0x4CFF
    int 0x21

no_memory_text: db "Insufficient memory", 13, 10, "$"

code_end:
    times (code_end - start > buffer_paragraphs * 16 - 0x100) * -1 db 0  ; the code stays below the buffers
