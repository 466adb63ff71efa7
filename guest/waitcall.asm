; WAITCALL.COM: a test fixture for pop-ups over a program that waits. Each round it
;
;   1. waits for a key inside DOS: INT 21h AH=08h with BX=1234h CX=5678h DX=9ABCh SI=DEF0h
;      DI=1357h BP=2468h, DS = ES = its own segment, the direction flag set;
;   2. then waits for a key through the BIOS (DOS idle): INT 16h AH=00h with the same registers;
;
; and keeps what each call brought back (AX BX CX DX SI DI BP ES DS and FLAGS, in this order) at
; offsets 0110h and 0130h of its segment, with the rounds completed at 0108h. Esc read in step 2
; ends it. Started with any argument, it keeps DOS's idle interrupt (28h) to itself while it
; runs, as if DOS never idled in its waits: a call that keeps DOS busy for as long as it waits.
bits 16
cpu 8086
org 0x100

key_escape equ 0x1B

start:
    jmp near main
    times 0x108 - 0x100 - ($ - $$) db 0
rounds: dw 0
    times 0x110 - 0x100 - ($ - $$) db 0
dos_results: times 10 dw 0
    times 0x130 - 0x100 - ($ - $$) db 0
bios_results: times 10 dw 0
previous_idle: dd 0

main:
    cmp byte [0x80], 0
    je .round
    mov ax, 0x3528
    int 0x21
    mov [previous_idle], bx
    mov [previous_idle + 2], es
    mov dx, swallow_idle
    mov ax, 0x2528
    int 0x21
.round:
    mov ah, 0x08
    call fixed_call
    mov di, dos_results
    call keep_results
    mov ah, 0x00
    call fixed_call
    mov di, bios_results
    call keep_results
    cmp byte [bios_results], key_escape
    je finish
    inc word [rounds]
    jmp short .round

finish:
    cmp byte [0x80], 0
    je .done
    push ds
    lds dx, [previous_idle]
    mov ax, 0x2528
    int 0x21
    pop ds
.done:
    mov ax, 0x4C00
    int 0x21

swallow_idle:
    iret

; The call of AH with the fixed registers: int 21h for 08h, int 16h for 00h. Leaves them, and the
; flags the call returned, on the stack for keep_results.
fixed_call:
    pop word [cs:return_to]
    push bp
    mov bx, 0x1234
    mov cx, 0x5678
    mov dx, 0x9ABC
    mov si, 0xDEF0
    mov di, 0x1357
    mov bp, 0x2468
    mov al, 0
    std
    cmp ah, 0x08
    jne .bios
    int 0x21
    jmp short .back
.bios:
    int 0x16
.back:
    pushf
    push ds
    push es
    push bp
    push di
    push si
    push dx
    push cx
    push bx
    push ax
    cld
    jmp word [cs:return_to]

; Stores the ten words fixed_call left, from DI on.
keep_results:
    pop word [cs:return_to]
    mov cx, 10
.next:
    pop ax
    mov [cs:di], ax
    add di, 2
    loop .next
    pop bp
    jmp word [cs:return_to]

return_to: dw 0
