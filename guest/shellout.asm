; SHELLOUT.COM: a test fixture for programs that start the command interpreter. It runs
; "%COMSPEC% /C <its own command tail>" through EXEC, prints "exit code N" with what 4Dh gives
; back afterwards, and ends with that code (FFh when the EXEC itself fails, after "EXEC failed").
bits 16
cpu 8086
org 0x100

keep_paragraphs equ 0x100                    ; 4 KiB: the code, its data and its stack
environment_segment equ 0x2C
command_tail equ 0x80

start:
    mov sp, keep_paragraphs * 16
    mov bx, keep_paragraphs
    mov ah, 0x4A                             ; ES = the PSP
    int 0x21

    ; COMSPEC's value from the environment into `program`.
    mov es, [environment_segment]
    xor di, di
.next_string:
    cmp byte [es:di], 0
    je fail
    mov si, comspec_key
    mov cx, comspec_key_length
    push di
    repe cmpsb
    je .found
    pop di
    xor al, al
    mov cx, 0xFFFF
    repne scasb                              ; past this string's zero
    jmp short .next_string
.found:
    pop ax
    mov si, program
.copy_name:
    mov al, [es:di]
    mov [si], al
    inc di
    inc si
    test al, al
    jnz .copy_name

    ; The tail: " /C" and then ours.
    mov di, tail + 1
    mov si, slash_c
    mov cx, slash_c_length
    push ds
    pop es
    rep movsb
    mov si, command_tail + 1
    mov cl, [command_tail]
    xor ch, ch
    rep movsb
    mov byte [di], 0x0D
    mov ax, di
    sub ax, tail + 1
    mov [tail], al

    mov [parameters + 4], cs
    mov [parameters + 8], cs
    mov [parameters + 12], cs
    mov [saved_sp], sp
    mov ax, 0x4B00
    mov dx, program
    mov bx, parameters
    int 0x21
    cli
    mov bx, cs                               ; EXEC may leave no register as it was
    mov ss, bx
    mov sp, [cs:saved_sp]
    sti
    mov ds, bx
    jc fail

    mov ah, 0x4D
    int 0x21
    mov [code], al
    mov dx, exit_text
    mov ah, 0x09
    int 0x21
    mov al, [code]
    call print_decimal
    mov dx, line_end
    mov ah, 0x09
    int 0x21
    mov al, [code]
    mov ah, 0x4C
    int 0x21

fail:
    push cs
    pop ds
    mov dx, failed_text
    mov ah, 0x09
    int 0x21
    mov ax, 0x4CFF
    int 0x21

; AL as a decimal number without leading zeros.
print_decimal:
    xor ah, ah
    mov bl, 10
    xor cx, cx
.divide:
    div bl
    push ax                                  ; AH: the digit
    inc cx
    xor ah, ah
    test al, al
    jnz .divide
.print:
    pop dx
    mov dl, dh
    add dl, '0'
    mov ah, 0x02
    int 0x21
    loop .print
    ret

comspec_key: db "COMSPEC="
comspec_key_length equ $ - comspec_key
slash_c: db " /C"
slash_c_length equ $ - slash_c
exit_text: db "exit code $"
failed_text: db "EXEC failed", 13, 10, "$"
line_end: db 13, 10, "$"
code: db 0
saved_sp: dw 0
parameters:
    dw 0                                     ; the environment: a copy of ours
    dw tail, 0
    dw 0x5C, 0                               ; our FCBs
    dw 0x6C, 0
program: times 80 db 0
tail: times 130 db 0
